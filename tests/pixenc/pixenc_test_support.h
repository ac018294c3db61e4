// Shared pieces of the encoder tests: a system root with its settings file, Targa-layout buffers,
// the caller's frame sequence, and FFmpeg's view of what came out.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mux_host.h"

namespace pixtest {

struct Rgb {
  uint8_t r, g, b;
};

// A fresh directory for one test, set as $PLEXWRIGHT_ROOT while the object lives and removed
// after it unless the test failed.
class TestRoot {
 public:
  TestRoot();
  ~TestRoot();
  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Writes Pixenc.ini: the shipped file with the given lines' values replaced.
  void writeSettings(const std::map<int, std::string> &values) const;

 private:
  std::string dir_;
  std::string oldRoot_;
  bool hadRoot_ = false;
};

// Settings lines of the formats the tests use.
std::map<int, std::string> settings1080i();  // 1920x1080, 16:9, 29.97 Hz interlaced, 30 Mbit/s
std::map<int, std::string> settings576i();   // 720x576, 4:3, 25 Hz interlaced, 15 Mbit/s
std::map<int, std::string> settings480i();   // 720x480, 4:3, 29.97 Hz interlaced, 10 Mbit/s
std::map<int, std::string> settings720p();   // 1280x720, 16:9, 59.94 Hz progressive, 20 Mbit/s

// An uncompressed 24-bit Targa of width x height as the program holds it: the 18-byte header and the
// rows bottom-up, pixels as blue, green, red. colourAt(x, y) gives the colour of column x, row y
// counted from the top of the picture.
std::vector<uint8_t> targaBuffer(int width, int height, const std::function<Rgb(int x, int y)> &colourAt);

// What the program does per frame: convert, drop the header's share of each plane, wait, add.
void addTargaFrame(const std::vector<uint8_t> &targa);

// Encodes the frames into path (Create, the frames, Close).
void encodeTargas(const std::string &path, const std::vector<std::vector<uint8_t>> &frames);

struct ProbeResult {
  int width = 0, height = 0;
  std::string fieldOrder, frameRate, displayAspect, codec, profile, pixFmt, colourSpace;
  std::string colourPrimaries, colourTransfer;
  int level = 0;
  int frames = 0;
};
// ffprobe's view of the stream's first video stream (frames counted by decoding).
ProbeResult probe(const std::string &path);

// What `ffmpeg -v error -i path -f null -` prints (empty when it decodes cleanly).
std::string decodeErrors(const std::string &path);

// Every frame decoded to rgb24, frame by frame.
std::vector<std::vector<uint8_t>> decodeRgb(const std::string &path, int width, int height);

std::vector<uint8_t> readBytes(const std::string &path);

// The encoded stream multiplexed alone (video PID kMuxedVideoPid, PMT 0x30), one picture a PES, with
// the multiplexer's vbv_delay check on: how the tests see whether the encoder kept its buffer.
inline constexpr int kMuxedVideoPid = 0x31;
void muxVideoAlone(const std::vector<uint8_t> &es, plextest::MuxRun &run);

}  // namespace pixtest
