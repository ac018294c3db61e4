/*
 * Builds one-program multiplexes with a single audio stream and gives the audio tests their own
 * means to judge the result. A test constructs an AudioMux, adjusts its records and runs it, then
 * reads the kept output back through audioStream and splitFrames or writes it to disk for ffprobe
 * and ffmpeg. Expected frame sizes come from tables held here, so a wrong size in the library
 * shows up as a mismatch. Synthetic frames with chosen header bytes serve as input where no
 * fixture fits.
 */
#include "audio_test_support.h"

#include "test_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace audiotest {

// The records point into this object: prog at audio, and audio at input. A copied or moved
// AudioMux would still point at the old one, so build it in place.
AudioMux::AudioMux(std::vector<uint8_t> bytes) {
  input.bytes = std::move(bytes);
  plextest::setUpOneProgram(cfg, prog, kAudioPid, kPmtPid);
  cfg.TransportStreamId = 1;
  prog.AudioStreams[0] = &audio;
  audio.StreamFlags = kAudioPid;
  audio.UnitsPerPES = 1;
  audio.PESPerTimestamp = 1;
  audio.InputHandle = &input;
}

tsread::PidStream AudioMux::audioStream() const {
  tsread::TsFile ts = read();
  const tsread::PidStream *s = ts.find(kAudioPid);
  // ts ends with this call, so the stream is returned by value.
  return s ? *s : tsread::PidStream{};
}

bool AudioMux::failedWith(int code) const {
  return run.errors.size() == 1 && run.errors[0].code == code;
}

namespace {

// Independent of the library: AC-3 at 48 kHz (2 bytes per kbit/s per word pair) and MPEG-1 Layer II.
size_t frameSize(const std::vector<uint8_t> &es, size_t at, bool ac3) {
  static const int kAc3Kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
  static const int kLayer2Kbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  if (ac3) {
    // The fifth byte holds both the sample rate and the size code, so five bytes must be present.
    // 0x1C gives code 14, 384 kbit/s and 1536 bytes.
    if (at + 5 > es.size() || es[at] != 0x0B || es[at + 1] != 0x77 || (es[at + 4] >> 6) != 0) return 0;
    int code = (es[at + 4] & 0x3F) >> 1;
    return code < 19 ? static_cast<size_t>(kAc3Kbps[code]) * 4 : 0;
  }
  // 0xFD masks to 0xF4 and passes; Layer III's 0xFB gives 0xF2 and is refused.
  if (at + 3 > es.size() || es[at] != 0xFF || (es[at + 1] & 0xF6) != 0xF4) return 0;
  int index = es[at + 2] >> 4, sf = (es[at + 2] >> 2) & 3;
  if (index == 0 || index == 15 || sf == 3) return 0;
  const int hz[3] = {44100, 48000, 32000};
  // Integer division drops the fraction: 192 kbit/s at 44.1 kHz gives 626, or 627 with padding.
  size_t size = 144 * kLayer2Kbps[index] * 1000 / hz[sf];
  if (sf == 0 && (es[at + 2] & 2)) ++size;
  return size;
}

std::string capture(const std::string &command) { return plextest::runCommand(command).output; }

}  // namespace

std::vector<std::pair<size_t, size_t>> splitFrames(const std::vector<uint8_t> &es, bool ac3) {
  std::vector<std::pair<size_t, size_t>> frames;
  size_t at = 0;
  while (at < es.size()) {
    size_t size = frameSize(es, at, ac3);
    // Bytes that are no header end the list early, and a truncated last frame is still listed at
    // full size, so callers compare the sizes with the stream's length.
    if (size == 0) break;
    frames.emplace_back(at, size);
    at += size;
  }
  return frames;
}

std::vector<uint8_t> mpegFrame(uint8_t second, uint8_t third, uint8_t fill) {
  static const int kKbps[3][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
  };
  const int hz[3] = {44100, 48000, 32000};
  int layer = (second >> 1) & 3, index = third >> 4, sf = (third >> 2) & 3;
  // Headers with invalid fields still get a body of this size.
  size_t size = 64;
  if (layer && index && index < 15 && sf < 3) {
    int br = kKbps[3 - layer][index] * 1000;
    bool pad = sf == 0 && (third & 2);
    size = layer == 3 ? 4 * (12 * br / hz[sf]) + (pad ? 4 : 0) : 144 * br / hz[sf] + (pad ? 1 : 0);
  }
  std::vector<uint8_t> f(size, fill);
  f[0] = 0xFF;
  f[1] = second;
  f[2] = third;
  return f;
}

std::vector<uint8_t> ac3Frame(uint8_t codeByte, uint8_t fill) {
  static const int kWords[3][19] = {
      {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
      {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
      {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920},
  };
  int fscod = codeByte >> 6, code = codeByte & 0x3F;
  size_t size = 128;
  // The table counts 16-bit words. At 44.1 kHz an odd code adds one word: code 29 gives 835 * 2 +
  // 2 = 1672 bytes.
  if (fscod < 3 && (code >> 1) < 19)
    size = kWords[fscod][code >> 1] * 2 + ((fscod == 1 && (code & 1)) ? 2 : 0);
  std::vector<uint8_t> f(size, fill);
  f[0] = 0x0B;
  f[1] = 0x77;
  f[2] = f[3] = 0;
  f[4] = codeByte;
  return f;
}

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &more, int times) {
  for (int i = 0; i < times; ++i) to.insert(to.end(), more.begin(), more.end());
}

bool haveFfprobe() { return plextest::haveTool("ffprobe"); }

std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes) {
  const char *dir = std::getenv("PLEXWRIGHT_BINARY_DIR");
  std::string path = std::string(dir ? dir : PLEXWRIGHT_BINARY_DIR) + "/" + name;
  // The temporary stream closes at the end of this statement, so the data is flushed before a tool
  // opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<int64_t> ffprobeAudioPts(const std::string &path) {
  std::string out =
      capture("ffprobe -v error -select_streams a:0 -show_entries packet=pts -of csv=p=0 '" + path + "'");
  std::vector<int64_t> pts;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line != "N/A") pts.push_back(std::stoll(line));
    at = end + 1;
  }
  return pts;
}

std::string ffmpegErrors(const std::string &path) {
  // ffmpeg reports on stderr, which is redirected so that it lands in the captured output.
  return capture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

}  // namespace audiotest
