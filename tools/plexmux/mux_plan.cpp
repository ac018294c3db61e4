/*
 * Turns command line arguments and configuration files into one MuxPlan, keeping field settings as
 * text without judging their names or values. Both readers walk their input in order and keep a
 * cursor on the settings list that the next Field=Value joins; a new section or stream moves it.
 * The command line reader calls the file reader in the middle of its walk, so both add to the same
 * plan and share its limits on programs and streams. Input that does not fit ends in a UsageError,
 * with the plan left partly filled.
 */
#include "mux_plan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "plexcore.h"
#include "regular_file.h"

namespace plexmux {
namespace {

bool isSetting(const std::string &arg) {
  auto eq = arg.find('=');
  return eq != std::string::npos && eq > 0 && arg[0] != '-';
}

// Cuts at the first '=', so the value may hold more of them: "File = a=b.ts" gives key File and
// value a=b.ts. The caller has made sure that there is one.
Setting splitSetting(const std::string &text) {
  auto eq = text.find('=');
  auto trim = [](std::string s) {
    const char *ws = " \t\r\n";
    s.erase(0, s.find_first_not_of(ws));
    // For blank text the first erase has emptied the string; here npos + 1 wraps to 0, and erasing
    // from 0 in an empty string is allowed.
    s.erase(s.find_last_not_of(ws) + 1);
    return s;
  };
  return {trim(text.substr(0, eq)), trim(text.substr(eq + 1))};
}

ProgramPlan &addProgram(MuxPlan &plan) {
  if (plan.programs.size() >= kMaxPrograms)
    throw UsageError{"at most " + std::to_string(kMaxPrograms) + " programs in one multiplex"};
  return plan.programs.emplace_back();
}

ProgramPlan &currentProgram(MuxPlan &plan) {
  return plan.programs.empty() ? addProgram(plan) : plan.programs.back();
}

// The record arrays of the library bound the streams; checked while reading so a long list never piles up.
void checkRoomFor(Scope kind, const std::vector<StreamPlan> &streams, bool transportLevel) {
  size_t limit = kind == Scope::kVideo   ? PLEX_MAX_VIDEO_STREAMS
                 : kind == Scope::kAudio ? PLEX_MAX_AUDIO_STREAMS
                                         : PLEX_MAX_DATA_STREAMS;
  size_t count = 0;
  for (const auto &s : streams) count += s.kind == kind;
  if (count < limit) return;
  const char *name = kind == Scope::kVideo ? "video" : kind == Scope::kAudio ? "audio" : "data";
  throw UsageError{"at most " + std::to_string(limit) + " " + name + " streams in " +
                   (transportLevel ? "the transport" : "a program")};
}

// target points into the plan's vectors, which may move as they grow. Whoever adds a program or
// stream must set it again before the next setting is stored.
struct Cursor {
  MuxPlan &plan;
  std::vector<Setting> *target;
};

void addStream(Cursor &c, Scope kind, const std::string &file, bool transportLevel) {
  StreamPlan s;
  s.kind = kind;
  s.file = file;
  if (transportLevel) {
    checkRoomFor(kind, c.plan.transportData, true);
    c.plan.transportData.push_back(std::move(s));
    c.target = &c.plan.transportData.back().settings;
  } else {
    auto &p = currentProgram(c.plan);
    checkRoomFor(kind, p.streams, false);
    p.streams.push_back(std::move(s));
    c.target = &p.streams.back().settings;
  }
}

}  // namespace

MuxPlan parseCommandLine(const std::vector<std::string> &args) {
  MuxPlan plan;
  Cursor c{plan, &plan.transport};
  // Moves i onto the value, so the main loop does not read it as an argument; a value that starts
  // with a dash is taken as it is.
  auto need = [&](size_t &i, const std::string &opt) -> const std::string & {
    if (i + 1 >= args.size()) throw UsageError{opt + " needs a value"};
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "-o" || a == "--output") {
      plan.output = need(i, a);
    } else if (a == "-c" || a == "--config") {
      readConfigFile(need(i, a), plan);
      // Settings after -c go to the transport, not to the file's last section; the file may also
      // have moved the list the old target pointed to.
      c.target = &plan.transport;
    } else if (a == "-r" || a == "--rate") {
      plan.transport.push_back({"TransportRate", need(i, a)});
    } else if (a == "-d" || a == "--duration") {
      plan.transport.push_back({"Duration", need(i, a)});
    } else if (a == "--terminate") {
      plan.transport.push_back({"Terminate", "1"});
    } else if (a == "--no-psi") {
      plan.transport.push_back({"GeneratePSI", "0"});
    } else if (a == "-q" || a == "--quiet") {
      plan.quiet = true;
    } else if (a == "--check") {
      plan.check = true;
    } else if (a == "--program") {
      c.target = &addProgram(plan).settings;
    } else if (a == "--video") {
      addStream(c, Scope::kVideo, need(i, a), false);
    } else if (a == "--audio") {
      addStream(c, Scope::kAudio, need(i, a), false);
    } else if (a == "--data") {
      addStream(c, Scope::kData, need(i, a), plan.programs.empty());
    } else if (a == "--transport-data") {
      addStream(c, Scope::kData, need(i, a), true);
    } else if (isSetting(a)) {
      c.target->push_back(splitSetting(a));
    } else {
      throw UsageError{"unknown argument \"" + a + "\" (see plexmux --help)"};
    }
  }
  if (plan.output.empty()) throw UsageError{"Output file not specified.", 46};
  return plan;
}

void readConfigFile(const std::string &path, MuxPlan &plan) {
  int fd = openRegularFile(path);
  if (fd < 0) {
    if (errno == EISDIR || errno == EINVAL)
      throw UsageError{"configuration file " + path + " is not a regular file"};
    throw UsageError{"cannot open configuration file " + path + ": " + std::strerror(errno)};
  }
  // Read one byte past the room left, so that an oversized file is told apart from one that fits.
  size_t room = kMaxConfigBytes - std::min(plan.configBytes, kMaxConfigBytes);
  std::string text(room + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so it is saved for the message.
      int err = errno;
      ::close(fd);
      throw UsageError{"cannot read configuration file " + path + ": " + std::strerror(err)};
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  plan.configFiles.push_back(path);
  parseConfigText(text, path, plan);
}

void parseConfigText(const std::string &text, const std::string &path, MuxPlan &plan) {
  plan.configBytes += text.size();
  if (plan.configBytes > kMaxConfigBytes)
    throw UsageError{"configuration larger than 1 MiB (the limit for all configuration files together)"};
  std::istringstream in(text);
  Cursor c{plan, nullptr};
  bool sawTransport = false;
  std::string line;
  int lineNo = 0;
  StreamPlan *stream = nullptr;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.size() > kMaxConfigLine)
      throw UsageError{path + ":" + std::to_string(lineNo) + ": line longer than " +
                       std::to_string(kMaxConfigLine) + " characters"};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto first = line.find_first_not_of(" \t");
    // A comment mark counts only as the first visible character; later in a line it belongs to the
    // value.
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
    line = line.substr(first);
    if (line[0] == '[') {
      auto close = line.find(']');
      // Text after ']' is ignored, and without a ']' the rest of the line is the name: "[Video] x"
      // gives Video.
      std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      stream = nullptr;
      if (name == "Transport") {
        sawTransport = true;
        c.target = &plan.transport;
      } else if (name == "Program") {
        c.target = &addProgram(plan).settings;
      } else if (name == "Video" || name == "Audio" || name == "Data" || name == "TransportData") {
        Scope kind = name == "Video" ? Scope::kVideo : name == "Audio" ? Scope::kAudio : Scope::kData;
        addStream(c, kind, "", name == "TransportData");
        // Taken after addStream, as the push may move the vector. It stays valid because another
        // stream is added only at a header, where it is replaced.
        stream = name == "TransportData" ? &plan.transportData.back() : &currentProgram(plan).streams.back();
      } else {
        throw UsageError{path + ":" + std::to_string(lineNo) + ": unknown section [" + name + "]"};
      }
      continue;
    }
    if (line.find('=') == std::string::npos)
      throw UsageError{path + ":" + std::to_string(lineNo) + ": expected Key = Value"};
    if (!c.target) throw UsageError{"Configuration file did not contain a Transport section", 56};
    Setting s = splitSetting(line);
    if (stream && s.key == "File") {
      stream->file = s.value;
    } else if (!stream && c.target == &plan.transport && s.key == "Output") {
      plan.output = s.value;
    } else {
      c.target->push_back(s);
    }
  }
  // Looked for in each file: a second -c file needs its own [Transport] too.
  if (!sawTransport) throw UsageError{"Configuration file did not contain a Transport section", 56};
}

}  // namespace plexmux
