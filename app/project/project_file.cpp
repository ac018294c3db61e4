/*
 * Converts between the live project tree, a plain project description and its INI-style text.
 * Saving goes from describeProject to writeProjectText; loading goes from parseProjectText to
 * applyProject, so a text that fails to parse never reaches the tree. One table of Element keys
 * drives both writing and reading, which keeps the two in step. The parser works line by line,
 * collects an Element until its section ends, and stops at the first error.
 */
#include "project/project_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>

#include "platform/paths.h"
#include "project/targa_format.h"

namespace plexwright {
namespace {

constexpr std::string_view kProjectSection = "Project";
constexpr std::string_view kProgramSection = "Program";
constexpr std::string_view kElementSection = "Element";

struct KindName {
  ElementKind kind;
  const char *name;
};
constexpr std::array<KindName, 5> kKindNames{{
    {ElementKind::VideoStream, "video"},
    {ElementKind::MpegAudio, "mpeg-audio"},
    {ElementKind::Ac3Audio, "ac3"},
    {ElementKind::RepeatedTarga, "repeated-targa"},
    {ElementKind::TargaFrameset, "targa-frameset"},
}};

// A kind outside the table is written as "video", so a GenericVideo Element comes back from a
// saved project as VideoStream.
const char *kindName(ElementKind kind) {
  for (const KindName &entry : kKindNames)
    if (entry.kind == kind) return entry.name;
  return "video";
}

// Decides which PID counter an Element advances in applyProject; kinds not listed here count as
// audio.
bool isVideoKind(ElementKind kind) {
  return kind == ElementKind::VideoStream || kind == ElementKind::RepeatedTarga ||
         kind == ElementKind::TargaFrameset || kind == ElementKind::GenericVideo;
}

// ---- values as text ----

// Backslash, line ends and other control bytes are written as escapes, so every value stays on its
// line and comes back byte for byte.
std::string escaped(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    // Compared as unsigned, so bytes from 0x80 up, such as those of UTF-8 text, are not taken for
    // control bytes and pass through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Always two digits, as unescaped expects: byte 0x1B gives high half 1 and low half B,
      // written as \x1B.
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value without its escapes; an error text when an escape is broken or a NUL byte appears
// (a path cannot hold one: the file opened would be another).
std::optional<std::string> unescaped(std::string_view value, std::string &error) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\0') {
      error = "a value holds a NUL byte";
      return std::nullopt;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 >= value.size()) {
      error = "a value ends in a lone backslash";
      return std::nullopt;
    }
    const char next = value[++i];
    switch (next) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Here i stands on the x, so the digits are at i + 1 and i + 2. The bounds tests turn a
        // value that ends too early into the same error as a wrong digit.
        const int high = i + 1 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int low = i + 2 < value.size() ? hexDigit(value[i + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "\\x needs two hexadecimal digits";
          return std::nullopt;
        }
        if (high == 0 && low == 0) {
          error = "a value holds a NUL byte";
          return std::nullopt;
        }
        // For \x41 this is 4 * 16 + 1 = 65, the letter A. The step of 2 below skips both digits,
        // and the loop's own step moves past them.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + next;
        return std::nullopt;
    }
  }
  return out;
}

std::string floatText(float value) {
  std::array<char, 64> buffer{};
  // The shortest text that reads back as the same float, whatever the locale.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

// Blanks around a number or a word are allowed; texts are taken exactly as written.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Takes the text only if all of it is one number within [low, high]: "12x" fails because parsing
// stops before the end, and "70000" fails for uint16_t because from_chars reports it out of range.
// A leading plus sign is refused too.
template <typename T>
std::optional<T> wholeNumber(std::string_view text, T low, T high) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<float> realNumber(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  float value = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars also accepts words such as "inf" and "nan", so finiteness has to be tested
  // separately.
  if (!std::isfinite(value) || value < 0.0f) return std::nullopt;
  return value;
}

// ---- the Element's keys ----

// One key of an [Element] section: how it is written from a record and read into one. read returns
// an error text, empty when the value was taken.
struct ElementKey {
  const char *name;
  std::function<std::string(const ElementRecord &)> write;
  std::function<std::string(std::string_view, ElementRecord &)> read;
};

// Builds the writer and reader for one integer field through a member pointer. The field is
// assigned only after the range check, so a refused value leaves the record as it was. T is named
// at each call so that the bounds and the field agree on one type.
template <typename T>
ElementKey integerKey(const char *name, T ElementRecord::*field, T low, T high) {
  return {name, [field](const ElementRecord &r) { return std::to_string(r.*field); },
          [field, low, high](std::string_view text, ElementRecord &r) -> std::string {
            auto value = wholeNumber<T>(text, low, high);
            if (!value)
              return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
            r.*field = *value;
            return {};
          }};
}

// The text goes in with its blanks, since a path or name may begin or end with one. Escaping is
// not done here: writeProjectText and the parser's takeLine handle it for all keys alike.
ElementKey textKey(const char *name, std::string ElementRecord::*field) {
  return {name, [field](const ElementRecord &r) { return r.*field; },
          [field](std::string_view text, ElementRecord &r) -> std::string {
            r.*field = std::string(text);
            return {};
          }};
}

ElementKey realKey(const char *name, float ElementRecord::*field) {
  return {name, [field](const ElementRecord &r) { return floatText(r.*field); },
          [field](std::string_view text, ElementRecord &r) -> std::string {
            auto value = realNumber(text);
            if (!value) return "expected a number of at least 0";
            r.*field = *value;
            return {};
          }};
}

// Built once and kept for the life of the program, so the pointers findElementKey hands out stay
// valid. The order of the entries is the order in which keys are written; reading accepts them in
// any order. A new entry is both written and accepted, and older texts without it still load with
// the record's default unless finishSection asks for it.
const std::vector<ElementKey> &elementKeys() {
  static const std::vector<ElementKey> keys = {
      {"kind", [](const ElementRecord &r) { return std::string(kindName(r.kind)); },
       [](std::string_view text, ElementRecord &r) -> std::string {
         for (const KindName &entry : kKindNames) {
           if (trimmed(text) == entry.name) {
             r.kind = entry.kind;
             return {};
           }
         }
         return "expected video, mpeg-audio, ac3, repeated-targa or targa-frameset";
       }},
      textKey("path", &ElementRecord::filePath),
      textKey("name", &ElementRecord::fileName),
      textKey("extension", &ElementRecord::fileExtension),
      integerKey<uint16_t>("pid", &ElementRecord::pid, 0, 8191),
      integerKey<int32_t>("bitrate", &ElementRecord::bitRate, 0, std::numeric_limits<int32_t>::max()),
      integerKey<int32_t>("frames", &ElementRecord::frameCount, 0, std::numeric_limits<int32_t>::max()),
      integerKey<uint16_t>("frame-step", &ElementRecord::frameStep, 0, 5),
      integerKey<int64_t>("bytes", &ElementRecord::fileBytes, 0, std::numeric_limits<int64_t>::max()),
      realKey("duration", &ElementRecord::durationSeconds),
      realKey("frame-rate", &ElementRecord::frameRate),
      // Targa Elements: what the encoder is set to for this Element.
      integerKey<int32_t>("width", &ElementRecord::imageWidth, 0, 65535),
      integerKey<int32_t>("height", &ElementRecord::imageHeight, 0, 65535),
      integerKey<int32_t>("format", &ElementRecord::formatIndex, 0, kTargaFormatCount - 1),
      textKey("format-text", &ElementRecord::formatText),
      textKey("bitrate-text", &ElementRecord::bitRateText),
      textKey("pid-text", &ElementRecord::pidText),
      textKey("type-text", &ElementRecord::typeText),
  };
  return keys;
}

const ElementKey *findElementKey(std::string_view name) {
  for (const ElementKey &key : elementKeys())
    if (name == key.name) return &key;
  return nullptr;
}

// ---- parsing ----

class Parser {
 public:
  // Keeps only a view, so the text must outlive the parser. A parser serves one run, because run
  // moves the finished project out and the section state is not reset.
  explicit Parser(std::string_view text) : text_(text) {}

  ProjectParse run() {
    ProjectParse result;
    // A byte-order mark some editors put first.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    size_t start = 0;
    while (start < text_.size() && error_.empty()) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Counted before the line is taken, so that fail reports the current line, starting from 1.
      // Blank lines and comments count as well.
      ++lineNumber_;
      takeLine(line);
      start = end + 1;
    }
    // The last section has no header after it to close it, so it is closed here; without this the
    // final Element would be lost.
    if (error_.empty()) finishSection();
    if (error_.empty() && !sawProject_) fail("no [Project] section: this is not a Plexwright project");
    if (error_.empty() && project_.outputPath.empty()) fail("the [Project] section names no output");
    if (!error_.empty()) {
      result.error = error_;
      return result;
    }
    result.project = std::move(project_);
    return result;
  }

 private:
  enum class Section { None, Project, Program, Element };

  // The first error wins, and later calls change nothing. An empty text never reaches a line, so
  // its number 0 is raised to 1 in the message.
  void fail(const std::string &what) {
    if (error_.empty()) error_ = "line " + std::to_string(std::max(lineNumber_, 1)) + ": " + what;
  }

  void takeLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;           // blank
    if (line[first] == '#' || line[first] == ';') return;  // comment
    if (line[first] == '[') {
      openSection(line.substr(first));
      return;
    }
    // Splits at the first equals sign, so later ones belong to the value: "path=a=b" gives the key
    // path and the value a=b. A # after the key does not start a comment either.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      fail("expected [Section] or key=value");
      return;
    }
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    // Drops the leading blanks. For a line like "  =x" the key is already empty after the trimming
    // above while first is 2, so min keeps the removal within the key.
    key.remove_prefix(std::min(first, key.size()));
    std::string problem;
    auto value = unescaped(line.substr(equals + 1), problem);
    if (!value) {
      fail(problem);
      return;
    }
    takeValue(key, *value);
  }

  void openSection(std::string_view header) {
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
    if (header.size() < 2 || header.back() != ']') {
      fail("a section header ends with ]");
      return;
    }
    const std::string_view name = header.substr(1, header.size() - 2);
    // Closes the previous section before anything is reset, because finishSection still reads
    // keysSeen_ and section_. An error found there is reported on the line of this new header,
    // which is why its messages speak of the Element above.
    finishSection();
    if (!error_.empty()) return;
    keysSeen_.clear();
    if (name == kProjectSection) {
      if (sawProject_) {
        fail("a second [Project] section");
        return;
      }
      if (section_ != Section::None) {
        fail("[Project] comes first");
        return;
      }
      sawProject_ = true;
      section_ = Section::Project;
    } else if (name == kProgramSection) {
      if (!sawProject_) {
        fail("[Program] before [Project]");
        return;
      }
      // The Program is added at its header, so one without Elements is kept as an empty entry. The
      // Elements that follow go to the last Program added.
      project_.programs.emplace_back();
      section_ = Section::Program;
    } else if (name == kElementSection) {
      if (project_.programs.empty()) {
        fail("[Element] before any [Program]");
        return;
      }
      element_ = ElementRecord{};
      section_ = Section::Element;
    } else {
      fail("unknown section [" + std::string(name) + "]");
    }
  }

  // An Element is complete when its section ends: it needs its kind and its file.
  void finishSection() {
    // The format line may stand anywhere in the section, so whether it is missing can be told only
    // when the section ends.
    if (section_ == Section::Project && !sawFormat_) {
      fail("the [Project] section has no format line");
      return;
    }
    if (section_ != Section::Element) return;
    if (!keysSeen_.count("kind")) {
      fail("the Element above has no kind");
      return;
    }
    // Covers both a missing path key and one with an empty value.
    if (element_.filePath.empty()) {
      fail("the Element above has no path");
      return;
    }
    // Texts the wizard would have shown, when a hand-written project leaves them out.
    if (!keysSeen_.count("name")) element_.fileName = std::string(namePart(element_.filePath));
    // Must follow the name step, since the extension is taken from fileName, whether that was
    // given or just derived from the path. A key that is present but empty counts as given and is
    // not filled in.
    if (!keysSeen_.count("extension")) element_.fileExtension = std::string(extensionPart(element_.fileName));
    if (!keysSeen_.count("pid-text")) element_.pidText = std::to_string(element_.pid);
    // A Program exists at this point, because openSection refuses an [Element] before the first
    // one. The moved-from record is then replaced by a fresh one, and the section becomes None so
    // that the same Element cannot be added twice.
    project_.programs.back().push_back(std::move(element_));
    element_ = ElementRecord{};
    section_ = Section::None;
  }

  void takeValue(std::string_view key, const std::string &value) {
    if (section_ == Section::None || section_ == Section::Program) {
      fail(section_ == Section::None ? "a key outside any section"
                                     : "a [Program] section holds no keys; its Elements follow it");
      return;
    }
    // insert reports false for a key already in the set. The set is cleared at each header, so a
    // repeat is refused within one section while the next Element may use the same keys.
    if (!keysSeen_.insert(std::string(key)).second) {
      fail("\"" + std::string(key) + "\" a second time");
      return;
    }
    if (section_ == Section::Project) {
      takeProjectValue(key, value);
      return;
    }
    const ElementKey *known = findElementKey(key);
    if (!known) {
      fail("unknown key \"" + std::string(key) + "\" in an [Element] section");
      return;
    }
    std::string problem = known->read(value, element_);
    if (!problem.empty()) fail(std::string(key) + ": " + problem);
  }

  void takeProjectValue(std::string_view key, const std::string &value) {
    if (key == "format") {
      // Any number from 1 up is parsed first, so that a version above the supported one gets its
      // own message instead of the general one for bad numbers.
      auto version = wholeNumber<int>(value, 1, std::numeric_limits<int>::max());
      if (!version) {
        fail("format: expected a whole number from 1");
      } else if (*version > kProjectFormatVersion) {
        fail("format " + value + " is of a newer Plexwright; this one reads format " +
             std::to_string(kProjectFormatVersion));
      }
      sawFormat_ = true;
    } else if (key == "output") {
      // Taken with its blanks, unlike the termination word below: "output= a" names a path that
      // starts with a blank. An empty value is refused at the end of run.
      project_.outputPath = value;
    } else if (key == "termination") {
      if (trimmed(value) == "on")
        project_.terminationOn = true;
      else if (trimmed(value) == "off")
        project_.terminationOn = false;
      else
        fail("termination: expected on or off");
    } else {
      fail("unknown key \"" + std::string(key) + "\" in the [Project] section");
    }
  }

  std::string_view text_;
  int lineNumber_ = 0;
  std::string error_;
  Section section_ = Section::None;
  bool sawProject_ = false;
  bool sawFormat_ = false;
  // Keys of the current section; finishSection uses it to tell a key left out from one given with
  // an empty or default value.
  std::set<std::string> keysSeen_;
  ElementRecord element_;
  ProjectDescription project_;
};

}  // namespace

// Copies the records, so the description stays valid when the tree changes afterwards. Nodes under
// a Program that carry no record are skipped. Without a root the termination choice is still
// filled in, but the output path stays empty, and parseProjectText would refuse the text written
// from it.
ProjectDescription describeProject(const ProjectTree &tree, const ProjectState &state) {
  ProjectDescription project;
  project.terminationOn = state.terminationOn;
  const ProjectNode *root = tree.root();
  if (!root) return project;
  project.outputPath = root->text;
  for (const ProjectNode *program = ProjectTree::firstChild(root); program;
       program = ProjectTree::nextSibling(program)) {
    std::vector<ElementRecord> elements;
    for (const ProjectNode *node = ProjectTree::firstChild(program); node;
         node = ProjectTree::nextSibling(node))
      if (const ElementRecord *record = ProjectTree::recordOf(node)) elements.push_back(*record);
    project.programs.push_back(std::move(elements));
  }
  return project;
}

void applyProject(const ProjectDescription &project, ProjectTree &tree, ProjectState &state) {
  // The root comes first because each Program is appended under it.
  ProjectNode *root = tree.setRoot(project.outputPath);
  int32_t nextVideo = kFirstVideoPid;
  int32_t nextAudio = kFirstAudioPid;
  for (const std::vector<ElementRecord> &program : project.programs) {
    std::vector<std::unique_ptr<ElementRecord>> records;
    for (const ElementRecord &element : program) {
      records.push_back(std::make_unique<ElementRecord>(element));
      int32_t &next = isVideoKind(element.kind) ? nextVideo : nextAudio;
      // Each counter ends one past the highest PID of its group, but never below its first value:
      // a video Element with PID 40 raises the video counter to 41 unless it is already higher.
      // The sum is made in int32_t, so even the largest uint16_t PID does not wrap to 0.
      next = std::max(next, static_cast<int32_t>(element.pid) + 1);
    }
    tree.appendProgram(root, std::move(records));
  }
  state.terminationOn = project.terminationOn;
  state.nextVideoPid = nextVideo;
  state.nextAudioPid = nextAudio;
  // A restart left pending would let the next InsertProgram set back the counters just worked out
  // here.
  state.resetPidsPending = false;
}

// Writes every key of every Element, including those at their defaults, so the text does not
// depend on what the parser would fill in. Values pass through escaped, so a line end inside a
// path cannot start a new key or section.
std::string writeProjectText(const ProjectDescription &project) {
  std::string text =
      "# Plexwright project\n[Project]\nformat=" + std::to_string(kProjectFormatVersion) + "\n";
  text += "output=" + escaped(project.outputPath) + "\n";
  text += std::string("termination=") + (project.terminationOn ? "on" : "off") + "\n";
  for (const std::vector<ElementRecord> &program : project.programs) {
    text += "\n[Program]\n";
    for (const ElementRecord &element : program) {
      text += "\n[Element]\n";
      for (const ElementKey &key : elementKeys())
        text += std::string(key.name) + "=" + escaped(key.write(element)) + "\n";
    }
  }
  return text;
}

ProjectParse parseProjectText(std::string_view text) {
  // Checked before any parsing, so an oversized text costs no work. A text of exactly the limit is
  // still parsed; the shift by 20 turns the limit of 16777216 bytes into the 16 shown in the
  // message.
  if (text.size() > kMaxProjectFileBytes) {
    ProjectParse result;
    result.error = "larger than " + std::to_string(kMaxProjectFileBytes >> 20) + " MB: not a project";
    return result;
  }
  return Parser(text).run();
}

}  // namespace plexwright
