// Shared set-up of the video tests: a one-program configuration around one video input, and checks
// of our output with the transport stream reader and with FFmpeg's tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mux_host.h"
#include "plexcore.h"
#include "ts_reader.h"

namespace videotest {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kPmtPid = 0x20;

struct VideoMux {
  MuxConfig config{};
  ProgramRecord program{};
  VideoStreamRecord video{};
  plextest::MemoryInput input;
  plextest::MuxRun run;

  // PAT/PMT on, the video carries the PCR every 40 ms, automatic transport rate.
  explicit VideoMux(std::vector<uint8_t> bytes);
  static VideoMux fromFixture(const std::string &name);
  void run_();
  tsread::TsFile read() const { return tsread::readTransportStream(run.output); }
};

std::vector<uint8_t> fixtureBytes(const std::string &name);

// Output of a shell command (stdout and stderr), and whether the tool exists.
bool haveTool(const std::string &tool);
std::string runCommand(const std::string &command);
// Writes bytes to a file in the build tree's temporary folder and returns its path.
std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes);

// Picture start codes of an elementary stream: positions and picture_coding_type.
struct PictureInfo {
  size_t position;
  int type;
};
std::vector<PictureInfo> pictures(const std::vector<uint8_t> &es);

}  // namespace videotest
