// Helpers for the elementary stream tool tests: temporary files, running an entry with its
// standard output captured, and asking ffprobe for frame counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace estools_test {

using Bytes = std::vector<uint8_t>;
using ToolEntry = int32_t (*)(int32_t, char *[]);

struct ToolRun {
  int32_t result = 0;
  std::string output;  // everything the call printed on the standard output
};
ToolRun runTool(ToolEntry entry, const std::vector<std::string> &arguments);

std::string fixture(const std::string &name);      // tests/fixtures/<name>
std::string toolFixture(const std::string &name);  // tests/fixtures/es_tools/<name>
Bytes readBytes(const std::string &path);
void writeBytes(const std::string &path, const Bytes &bytes);
Bytes concat(const Bytes &a, const Bytes &b);

// A directory of its own for each test, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path(const std::string &name) const;

 private:
  std::filesystem::path dir_;
};

bool haveFfprobe();
// Fields (2 per frame plus repeat_pict) of the first video stream, from ffprobe.
std::optional<int64_t> ffprobeVideoFields(const std::string &path);
// Packets (frames) of the first audio stream, from ffprobe.
std::optional<int64_t> ffprobeAudioFrames(const std::string &path);

}  // namespace estools_test
