// Helpers of the audio tests: a one-program configuration with one audio stream, a run that keeps the
// output, the frames of an elementary stream, ffprobe and ffmpeg on an output file, and synthetic
// MPEG audio and AC-3 frames.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mux_host.h"
#include "plexcore.h"
#include "ts_reader.h"

namespace audiotest {

constexpr int kAudioPid = 0x44;
constexpr int kPmtPid = 0x30;

struct AudioMux {
  MuxConfig cfg{};
  ProgramRecord prog{};
  AudioStreamRecord audio{};
  plextest::MemoryInput input;
  plextest::MuxRun run;

  explicit AudioMux(std::vector<uint8_t> bytes);
  void go() { plextest::runMux(cfg, run); }
  tsread::TsFile read() const { return tsread::readTransportStream(run.output); }
  // The audio PID's stream of the output (empty when there is none).
  tsread::PidStream audioStream() const;
  bool failedWith(int code) const;
};

// Frame boundaries of an elementary stream of whole frames from offset 0: (offset, size).
std::vector<std::pair<size_t, size_t>> splitFrames(const std::vector<uint8_t> &es, bool ac3);

// Synthetic frames: an MPEG audio header (second and third bytes given) or an AC-3 header (fifth byte
// given) followed by a body of `fill`, sized from the published tables.
std::vector<uint8_t> mpegFrame(uint8_t second, uint8_t third, uint8_t fill = 0x55);
std::vector<uint8_t> ac3Frame(uint8_t codeByte, uint8_t fill = 0x55);
void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &more, int times = 1);

bool haveFfprobe();
// Writes bytes to a file under the build directory and returns its path.
std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes);
// PTS (90 kHz) of every audio packet ffprobe reads from a transport stream.
std::vector<int64_t> ffprobeAudioPts(const std::string &path);
// What `ffmpeg -v error -i file -f null -` prints (both streams).
std::string ffmpegErrors(const std::string &path);

}  // namespace audiotest
