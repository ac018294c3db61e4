/*
 * Runs a transport stream generation without dialogs. runGenerate parses the words, sets up a
 * private settings folder, refuses output names that clash with other files, then adds each
 * element through addChosenFile, while callbacks on TerminalUi answer the dialogs' questions from
 * that element's options. The collected records become a Program in the tree, or a loaded project
 * is put to use, and GenerateTransport does the encoding and multiplexing. The order matters: the
 * clash check comes before anything is extracted, and the private folder must exist before the
 * encoder settings are touched.
 */
#include "generate_command.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <system_error>

#include "check_command.h"
#include "extract/transport_stream_dialog.h"
#include "generate/generate_transport.h"
#include "generate/project_checks.h"
#include "generate/run_endings.h"
#include "generate/run_names.h"
#include "platform/paths.h"
#include "platform/shipped_file.h"
#include "platform/system_root.h"
#include "preflight.h"
#include "project/add_context.h"
#include "project/add_element.h"
#include "project/element_list.h"
#include "project/field_checks.h"
#include "project/targa_format.h"
#include "project/transport_stream_import.h"
#include "run_signals.h"
#include "project_input.h"
#include "terminal_ui.h"

namespace plexwright {

const char *const kGenerateUsageText =
    "Usage: plexwright-cli generate -o OUT.mpg [--terminate] [--verbose] [--check] [--audio-frame-rate N]\n"
    "                               ELEMENT...\n"
    "  Encodes and multiplexes the ELEMENTs, in order, into the transport stream OUT.mpg, with the run\n"
    "  log and the summary beside it. An ELEMENT is a stream file (.vbs .mpv .abs .mpa .ac3), a\n"
    "  transport stream (.mpg) to take apart, or the first file of a Targa sequence (.tga), each\n"
    "  followed by its options:\n"
    "    FIRST.tga [frames=N] [format=I] [bitrate=BPS] [precision=P] [pid=PID] [single]\n"
    "      frames 30..2000000000 (30), format 1..26 (chosen from the image size when it has a\n"
    "      standard one), bitrate 10000000..50000000 (30000000), precision 1..5 (1: every frame),\n"
    "      single: one image for the whole clip; the PID (16..8190) counts on from 33.\n"
    "    IN.mpg [video=PID] [audio=PID] [video-out=PATH] [audio-out=PATH]\n"
    "      extracts the PIDs named (1..65535; both 33 and 36 when none is) beside IN.mpg.\n"
    "  With --terminate the stream ends exactly one second before the last video ends; with\n"
    "  --verbose the log holds every step; with --check the written stream is checked (TR 101 290\n"
    "  and T-STD) and OUT-check.html and OUT-check.txt go beside the log. N (1..65535, 30) is the\n"
    "  frame rate of MPEG audio files.\n"
    "  Exit status 0 only when the stream, its log and Pixenc.ini were written whole; Ctrl-C, SIGTERM and\n"
    "  SIGHUP cancel the run (exit status 130, 143, 129).\n"
    "Usage: plexwright-cli generate --project FILE.pwp [-o OUT.mpg] [--terminate] [--verbose] [--check]\n"
    "  Runs a project saved by the desktop program: its Programs, Elements and termination choice,\n"
    "  written to the project's output unless -o names another.\n";

namespace {

// What parse collects. Either project or elements is filled, since parse refuses both together;
// output may still be empty when a project is named.
struct GenerateArguments {
  std::string project;
  std::string output;
  bool terminate = false;
  bool verbose = false;
  bool check = false;
  int32_t audioFrameRate = 30;
  std::vector<ElementArgument> elements;
};

// Tells an element's option from a file name: "single", or a key of lower-case letters and dashes
// before the first equals sign. "video-out=/tmp/v.mpv" is an option, while "Clip=1.mpv" and
// "/a=b/in.mpg" are files because of the capital and the slash in front of the equals sign.
bool isOption(const std::string &word) {
  size_t equals = word.find('=');
  if (word == "single") return true;
  if (equals == std::string::npos || equals == 0) return false;
  for (char c : word.substr(0, equals))
    if (!(std::islower(static_cast<unsigned char>(c)) || c == '-')) return false;
  return word.find('/') == std::string::npos || equals < word.find('/');
}

// Returns the text of the first problem, or nothing when the arguments can be used. Options attach
// to the element named before them, so the order of the words matters.
std::optional<std::string> parse(const std::vector<std::string> &arguments, GenerateArguments &out) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &word = arguments[i];
    auto value = [&](const char *name) -> std::optional<std::string> {
      // Takes the next word whatever it looks like and moves i past it; nothing is returned when
      // the words have run out.
      if (i + 1 >= arguments.size()) return std::nullopt;
      (void)name;
      return arguments[++i];
    };
    if (word == "-o" || word == "--output") {
      auto v = value("-o");
      if (!v) return "-o needs the output file";
      out.output = *v;
    } else if (word.rfind("--output=", 0) == 0) {
      out.output = word.substr(9);
    } else if (word == "--project") {
      auto v = value("--project");
      if (!v) return "--project needs the project file";
      out.project = *v;
    } else if (word == "--terminate") {
      out.terminate = true;
    } else if (word == "--verbose") {
      out.verbose = true;
    } else if (word == "--check") {
      out.check = true;
    } else if (word == "--audio-frame-rate") {
      auto v = value("--audio-frame-rate");
      if (!v) return "--audio-frame-rate needs a value";
      if (auto problem = checkAudioFrameRate(*v)) return "--audio-frame-rate: " + *problem;
      out.audioFrameRate = *parseInteger(*v);
    } else if (word == "--") {
      // After "--" each word is an element without options, which lets a file name begin with a
      // dash or look like an option.
      for (++i; i < arguments.size(); ++i) out.elements.push_back({arguments[i], {}});
    } else if (word.size() > 1 && word[0] == '-') {
      return "unknown option " + word;
    } else if (isOption(word) && !out.elements.empty()) {
      // Reached only when an element is already there to take the option; before the first element
      // such a word is treated as a file. A bare "single" is stored with the value "1", and a
      // repeated key keeps its last value.
      size_t equals = word.find('=');
      std::string key = equals == std::string::npos ? word : word.substr(0, equals);
      out.elements.back().options[key] = equals == std::string::npos ? "1" : word.substr(equals + 1);
    } else {
      out.elements.push_back({word, {}});
    }
  }
  // A project returns before the test for -o, because it can bring its own output name.
  if (!out.project.empty()) {
    if (!out.elements.empty()) return "--project takes its Elements from the project; name no ELEMENT";
    return std::nullopt;
  }
  if (out.output.empty()) return "-o OUT.mpg is required";
  if (out.elements.empty()) return "no ELEMENT given";
  return std::nullopt;
}

std::optional<std::string> option(const ElementArgument &element, const std::string &key) {
  auto found = element.options.find(key);
  if (found == element.options.end()) return std::nullopt;
  return found->second;
}

// "NAME=VALUE: " and the range check's message when the option's value fails it; the value is
// quoted as given, never as the record would keep it.
std::optional<std::string> pidProblem(const char *name, const std::string &text, int32_t low, int32_t high) {
  auto problem = checkIntegerRange(text, low, high);
  if (!problem) return std::nullopt;
  return std::string(name) + "=" + text + ": " + *problem;
}

// The Targa Information dialog's answer from the options, checked as the dialog checks its fields;
// the PID must also be one the run can give an Element.
std::optional<std::string> targaValues(const ElementArgument &element, const TargaInfoValues &start,
                                       TargaInfoValues &values) {
  // Starts from the values the dialog would show, so an option left out keeps its default. The
  // fields stay text until they are checked, because the checks work on what was typed.
  values = start;
  TargaInfoFields fields{std::to_string(start.pid), std::to_string(start.frameCount),
                         std::to_string(start.bitRate)};
  if (auto v = option(element, "pid")) fields.pid = *v;
  if (auto v = option(element, "frames")) fields.frameCount = *v;
  if (auto v = option(element, "bitrate")) fields.bitRate = *v;
  // The dialog's checks in its order, the PID's range quoted with the option as given.
  if (!checkPositiveInteger(fields.pid))
    if (auto problem = pidProblem("pid", fields.pid, kLowestElementPid, kHighestElementPid)) return problem;
  if (auto problem = checkTargaInfo(fields)) return *problem;
  // The parsed values are dereferenced without a test, so these lines must stay after
  // checkTargaInfo.
  values.pid = *parseUnsigned(fields.pid);
  values.frameCount = *parseInteger(fields.frameCount);
  values.bitRate = *parseInteger(fields.bitRate);
  if (auto v = option(element, "format")) {
    // Counts from 0, so the highest index is kTargaFormatCount - 1. An index within the range may
    // still be refused by the frame rate test below.
    auto index = parseInteger(*v);
    if (!index || *index < 0 || *index >= kTargaFormatCount)
      return "format: " + integerBetweenText(0, kTargaFormatCount - 1);
    values.formatIndex = *index;
  }
  // "Please Choose One" (the default for sizes without a standard format) would play 1 frame a second.
  if (!hasFrameRate(values.formatIndex))
    return "format " + std::to_string(values.formatIndex) +
           " gives no frame rate; give format= one of the formats for " + std::to_string(start.width) + "x" +
           std::to_string(start.height) + ":\n" + formatListText(start.width, start.height);
  if (auto v = option(element, "precision")) {
    auto precision = parseInteger(*v);
    if (!precision || *precision < 1 || *precision > kPrecisionCount)
      return "precision: " + integerBetweenText(1, kPrecisionCount);
    // The option counts from 1 and the record from 0, so precision=1 is stored as index 0.
    values.precisionIndex = *precision - 1;
  }
  values.singleFrame = option(element, "single").has_value();
  return std::nullopt;
}

std::optional<std::string> transportValues(const ElementArgument &element, const TransportStreamValues &start,
                                           TransportStreamValues &values) {
  values = start;
  auto video = option(element, "video");
  auto audio = option(element, "audio");
  // Naming one PID asks for that stream alone: with only video=40, video is extracted and audio is
  // not. With neither or both named, both are extracted.
  values.extractVideo = video.has_value() || !audio.has_value();
  values.extractAudio = audio.has_value() || !video.has_value();
  // The PIDs to extract follow the Transport Stream dialog's rule.
  for (auto [text, pid, name] :
       {std::tuple{video, &values.videoPid, "video"}, {audio, &values.audioPid, "audio"}}) {
    // A PID not named keeps its start value.
    if (!text) continue;
    if (auto problem = pidProblem(name, *text, kMinDialogPid, kMaxDialogPid)) return problem;
    *pid = *parseInteger(*text);
  }
  if (auto v = option(element, "video-out")) values.videoPath = *v;
  if (auto v = option(element, "audio-out")) values.audioPath = *v;
  return std::nullopt;
}

// Refuses a key that does not belong to the element's kind, so that a misspelt option stops the
// run instead of being ignored.
bool knownOptions(const ElementArgument &element, std::initializer_list<const char *> keys,
                  std::ostream &notes) {
  for (const auto &[key, value] : element.options) {
    bool known = false;
    for (const char *k : keys) known = known || key == k;
    if (!known) {
      notes << "plexwright-cli: " << element.path << ": unknown option " << key << '\n';
      return false;
    }
  }
  return true;
}

// The encoder settings of this run: a private copy of the user's Pixenc.ini, so that the Targa
// Elements' settings never reach another run and the user's file stays as it is. The encoder reads
// it from the system root, which points here while the run lasts.
class RunSettingsRoot {
 public:
  RunSettingsRoot() {
    // Read before the constructor changes PLEXWRIGHT_ROOT, because runGenerate needs the real root
    // for the clash check and the run.
    realRoot_ = systemRoot();
    std::string pattern = (std::filesystem::temp_directory_path() / "plexwright-cli-run-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place. On failure directory_ stays empty, so ready() is false
    // and the destructor has no folder to remove.
    if (!mkdtemp(pattern.data())) return;
    directory_ = pattern;
    setPrivateFolder(directory_, settingsPath());
    std::error_code error;
    // Looked up while the system root is still the user's; after the setenv below it would lead to
    // the private copy.
    source_ = systemRootFile("Pixenc.ini");
    if (!std::filesystem::is_regular_file(source_, error)) source_ = findShippedFile("Pixenc.ini");
    // A failed copy does not throw; ready() finds the file missing and runGenerate stops there.
    if (!source_.empty()) std::filesystem::copy_file(source_, settingsPath(), error);
    setenv("PLEXWRIGHT_ROOT", directory_.c_str(), 1);
  }
  ~RunSettingsRoot() {
    std::error_code ignored;
    // The empty test keeps remove_all from being called for a folder that was never made.
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    setPrivateFolder("", "");
  }
  bool ready() const { return !directory_.empty() && std::filesystem::exists(settingsPath()); }
  std::string settingsPath() const { return directory_ + "/Pixenc.ini"; }
  const std::string &realRoot() const { return realRoot_; }
  // The settings file the copy was taken from: the user's own, which the run never writes.
  const std::string &source() const { return source_; }

 private:
  std::string realRoot_;
  std::string directory_;
  std::string source_;
};

// Matches runGenerate's own test for an import, including the lower-case extension. The two must
// agree, or an extraction would escape the clash check.
bool isTransportStream(const ElementArgument &element) {
  return std::filesystem::path(element.path).extension() == ".mpg";
}

// The files the imports will extract, as the Transport Stream dialog's answers name them.
std::vector<PlannedExtraction> plannedExtractions(const std::vector<ElementArgument> &elements) {
  std::vector<PlannedExtraction> planned;
  ProjectState state;
  for (const ElementArgument &element : elements) {
    if (!isTransportStream(element)) continue;
    TransportStreamValues values;
    // Elements with bad options are skipped here without a message; runGenerate reports them when
    // it reaches them in its loop.
    if (transportValues(element, transportStreamStartValues(element.path, state), values)) continue;
    if (values.extractVideo) planned.push_back({"extracted video", values.videoPath, "video-out"});
    if (values.extractAudio) planned.push_back({"extracted audio", values.audioPath, "audio-out"});
  }
  return planned;
}

// An extraction cannot stop half-way: a signal during it ends the program and takes the partial
// file with it.
int32_t extractUncancellable(const std::string &input, const std::string &output, int32_t pid) {
  // The guard lives until the function returns, so it covers the whole demultiplexer call.
  UncancellableStep step(output);
  return runMp2demux(input, output, pid);
}

// The run's log says why it stopped, as when the run itself refuses.
void logRefusal(const std::string &output, const std::string &text) {
  const RunNames names = deriveRunNames(output);
  // Appends, so entries of earlier runs stay. The folder and file name are joined without a
  // separator, so the folder must carry its own. A log that cannot be opened is passed over, as
  // the reason is already in the notes.
  if (std::FILE *log = std::fopen((names.outputDirectory + names.logFileName).c_str(), "ab")) {
    const std::string entry = runStartLine(std::time(nullptr), output) + text + "\r\nStopping process.\r\n";
    std::fwrite(entry.data(), 1, entry.size(), log);
    std::fclose(log);
  }
}

int signalStatus() {
  // The shell's convention for a program ended by a signal: SIGINT is 2 and gives 130, SIGTERM 15
  // gives 143, SIGHUP 1 gives 129.
  return 128 + stopSignal();
}

}  // namespace

int runGenerate(const std::vector<std::string> &arguments, std::ostream &notes) {
  GenerateArguments args;
  if (auto problem = parse(arguments, args)) {
    notes << "plexwright-cli generate: " << *problem << '\n' << kGenerateUsageText;
    return kGenerateUsage;
  }
  std::optional<ProjectDescription> project;
  if (!args.project.empty()) {
    // From here on args.output is used alike for a project and for elements.
    project = loadProjectForRun(args.project, args.output, notes);
    if (!project) return kGenerateNotComplete;
  }

  // Installed before the private folder is made and before any extraction, so that a signal during
  // either is handled.
  installRunSignals();
  if (auto problem = checkOutputFolder(args.output)) {
    notes << "plexwright-cli generate: " << *problem << '\n';
    return kGenerateNotComplete;
  }
  // Lives until runGenerate returns, so the private folder is removed on the early returns as
  // well.
  RunSettingsRoot root;
  if (!root.ready()) {
    notes << "plexwright-cli generate: no encoder settings file Pixenc.ini to start from\n";
    return kGenerateNotComplete;
  }
  // Checked before an import or the run writes anything.
  if (auto clash =
          checkRunWrites(args.output, args.elements, {root.source()}, plannedExtractions(args.elements),
                         joinPath(root.realRoot(), kEncoderSettingsName))) {
    notes << "plexwright-cli generate: " << clash->text << '\n';
    // logFree tells whether the log may be written; otherwise the refusal appears only in the
    // notes.
    if (clash->logFree) logRefusal(args.output, clash->text);
    return kGenerateUsage;
  }

  TerminalUi ui(notes, notes, args.audioFrameRate);
  ui.setProgressInPlace(isatty(STDERR_FILENO) == 1);
  ProjectTree tree;
  ProjectState state;
  state.terminationOn = args.terminate;
  tree.setRoot(args.output);
  ElementList list;
  // Files the run reads besides its elements' streams: the settings source and, added in the loop,
  // each transport stream taken apart. They are handed to GenerateTransport through the context.
  std::vector<std::string> otherInputs{root.source()};

  for (const ElementArgument &element : args.elements) {
    // Set by the callbacks below and read after addChosenFile returns. Both callbacks hold
    // references to this pass's variables, so they are assigned anew for each element.
    std::optional<std::string> problem;
    int asked = 1;  // Elements this argument should give: an import gives its video and its audio
    ui.targaAnswer = [&](const TargaInfoValues &start) -> std::optional<TargaInfoValues> {
      TargaInfoValues values;
      problem = targaValues(element, start, values);
      // An empty answer stands for a cancelled dialog; the reason stays in problem for the message
      // further down.
      if (problem) return std::nullopt;
      return values;
    };
    ui.transportStreamAnswer =
        [&](const TransportStreamValues &start) -> std::optional<TransportStreamValues> {
      TransportStreamValues values;
      problem = transportValues(element, start, values);
      if (problem) return std::nullopt;
      // An import of both streams should add two Elements, and one with only audio= named should
      // add one.
      asked = (values.extractVideo ? 1 : 0) + (values.extractAudio ? 1 : 0);
      return values;
    };
    const std::string extension = std::filesystem::path(element.path).extension().string();
    const bool targa = extension == ".tga" || extension == ".TGA";
    const bool transport = extension == ".mpg";
    // A plain stream file has an empty list, so any option after it is refused.
    if (!knownOptions(element,
                      targa ? std::initializer_list<const char *>{"frames", "format", "bitrate", "precision",
                                                                  "pid", "single"}
                      : transport
                          ? std::initializer_list<const char *>{"video", "audio", "video-out", "audio-out"}
                          : std::initializer_list<const char *>{},
                      notes))
      return kGenerateUsage;

    // Taken before the file is added, so the growth of the list shows how many Elements this
    // argument gave.
    const int before = list.rowCount();
    AddContext context{ui, list, state};
    context.encoderSettingsPath = root.settingsPath();
    context.demux = extractUncancellable;
    addChosenFile(context, element.path);
    if (transport) otherInputs.push_back(element.path);
    // Tested before the other outcomes, since a cancelled step may also have given no Element and
    // would then be reported as a bad file.
    if (stopSignal() != 0) {
      notes << "plexwright-cli generate: cancelled before the run began\n";
      return signalStatus();
    }
    // A refused option also leaves the list unchanged, so it is reported before the general "gave
    // no Element".
    if (problem) {
      notes << "plexwright-cli generate: " << element.path << ": " << *problem << '\n';
      return kGenerateUsage;
    }
    // A stream without an Element the user named would look complete and be wrong.
    if (list.rowCount() == before) {
      notes << "plexwright-cli generate: " << element.path << " gave no Element\n";
      return kGenerateNotComplete;
    }
    // For example, an import that should give video and audio but added one row is reported as 1
    // of its 2.
    if (list.rowCount() - before < asked) {
      notes << "plexwright-cli generate: " << element.path << " gave " << list.rowCount() - before
            << " of its " << asked
            << " Elements (an MPEG audio stream is extracted with audio-out=NAME.mpa)\n";
      return kGenerateNotComplete;
    }
  }
  // All elements go into one Program under the root, in the order they were named. With a project
  // the list is empty, as parse lets no elements through.
  tree.appendProgram(tree.root(), list.takeRecords());
  if (project) useProject(*project, args.output, args.terminate, tree, state);

  AppSettings settings;
  const bool verbose = args.verbose;
  // No fallback files: a batch asked for the output it named, and a job must never write where
  // another job or the user keeps files.
  GenerateContext context{ui,          tree, state, settings, verbose, pixencLibrary(), root.settingsPath(),
                          std::nullopt};
  context.otherInputs = otherInputs;
  context.rootSettingsPath = joinPath(root.realRoot(), kEncoderSettingsName);
  const GenerateResult result = GenerateTransport(context);
  // Printed whatever the outcome, before it is turned into an exit status.
  for (const std::string &problem : result.problems)
    notes << "plexwright-cli generate: not written whole: " << problem << '\n';
  if (result.outcome == GenerateOutcome::Complete) {
    // Only a completed stream is checked. The verdict goes to the notes and the run log and does
    // not change the exit status, which stays that of the generation.
    if (args.check)
      checkWrittenStream(result.outputPath, settings.outputDirectory + settings.logFileName, notes);
    return kGenerateComplete;
  }
  // A run stopped by a signal returns that signal's status, so a calling script can tell a
  // cancelled run from one that failed.
  return stopSignal() != 0 ? signalStatus() : kGenerateNotComplete;
}

}  // namespace plexwright
