// What plexmux was asked to multiplex: settings by record field name, grouped by the record they fill.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace plexmux {

enum class Scope { kTransport, kProgram, kVideo, kAudio, kData };

struct Setting {
  std::string key;
  std::string value;
};

struct StreamPlan {
  Scope kind = Scope::kVideo;
  std::string file;
  std::vector<Setting> settings;
};

struct ProgramPlan {
  std::vector<Setting> settings;
  std::vector<StreamPlan> streams;
};

// Bounds that keep a configuration's memory small whatever it holds.
constexpr size_t kMaxPrograms = 255;         // programs in one multiplex
constexpr size_t kMaxConfigBytes = 1 << 20;  // all configuration files together
constexpr size_t kMaxConfigLine = 4096;      // characters per configuration line

struct MuxPlan {
  std::string output;
  std::vector<std::string> configFiles;  // read for this plan; never to be overwritten by the output
  size_t configBytes = 0;
  bool quiet = false;
  bool check = false;  // check the written stream and write NAME-check.html and NAME-check.txt beside it
  std::vector<Setting> transport;
  std::vector<StreamPlan> transportData;  // data streams outside any program
  std::vector<ProgramPlan> programs;
};

// Parses the command line (arguments after the program name). Throws UsageError.
MuxPlan parseCommandLine(const std::vector<std::string> &args);
// Reads a configuration file (a regular file within kMaxConfigBytes) of [Transport], [Program], [Video],
// [Audio] and [Data] sections with Key = Value lines into the plan. Throws UsageError (code 56 when
// there is no [Transport]).
void readConfigFile(const std::string &path, MuxPlan &plan);
// The same for configuration text already read; name is the file name the messages show.
void parseConfigText(const std::string &text, const std::string &name, MuxPlan &plan);

struct UsageError {
  std::string message;
  int code = -1;  // a catalogue code when one fits (43, 46, 56), else -1
};

}  // namespace plexmux
