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
  // The video PID of the output (a copy; empty when the output has none).
  tsread::PidStream videoStream() const {
    auto ts = read();
    const tsread::PidStream *v = ts.find(kVideoPid);
    return v ? *v : tsread::PidStream{};
  }
};

std::vector<uint8_t> fixtureBytes(const std::string &name);

// Output of a shell command (stdout and stderr), and whether the tool exists.
bool haveTool(const std::string &tool);
std::string runCommand(const std::string &command);
// FFmpeg's decoder prints nothing for the output (skips when ffmpeg is absent).
void expectFfmpegDecodes(const std::string &name, const std::vector<uint8_t> &output);
// Writes bytes to a file in the build tree's temporary folder and returns its path.
std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes);

// Picture start codes of an elementary stream: positions and picture_coding_type.
struct PictureInfo {
  size_t position;
  int type;
};
std::vector<PictureInfo> pictures(const std::vector<uint8_t> &es);

}  // namespace videotest

namespace videotest {

// Hand-made elementary streams: headers with chosen values and slice filler without start codes.
struct SynthPicture {
  int type = 1;
  int structure = 3;  // 1 top, 2 bottom, 3 frame
  bool topFieldFirst = true;
  bool repeatFirstField = false;
  bool progressiveFrame = true;
  bool gop = false;       // a GOP header in front
  bool sequence = false;  // a sequence header (and extension) in front
  int sliceBytes = 500;
  uint16_t vbvDelay = 0xFFFF;
};
struct SynthSequence {
  int frameRateCode = 4;
  uint32_t bitRate400 = 5000;  // 2 Mbit/s
  uint32_t vbvSize = 112;      // units of 2048 bytes
  bool mpeg1 = false;
  bool progressiveSequence = false;
  bool lowDelay = false;
  int profile = 4, level = 8;
};
std::vector<uint8_t> synthStream(const SynthSequence &seq, const std::vector<SynthPicture> &pics);
// An I B B P B B P ... group pattern of `count` pictures, the first with sequence and GOP headers.
std::vector<SynthPicture> ibbpPattern(int count, int sliceBytes);

}  // namespace videotest
