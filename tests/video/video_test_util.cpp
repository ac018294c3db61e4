/*
 * Makes the inputs of the video tests and runs the multiplexer over them. Bytes come from a
 * fixture file or from synthStream, which writes headers and filler for a list of pictures such as
 * ibbpPattern returns. VideoMux wires them to one program and run_ leaves the result in its run
 * member. The remaining helpers find pictures in a stream or hand output to outside tools.
 */
#include "video_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test_command.h"

namespace videotest {

// The records point into this object (video to input, program to video), so it must stay where it
// was built. fromFixture keeps to that because its result is constructed directly in the caller's
// variable.
VideoMux::VideoMux(std::vector<uint8_t> bytes) {
  input.bytes = std::move(bytes);
  video.StreamFlags = kVideoPid;
  video.UnitsPerPES = 1;
  video.PESPerTimestamp = 1;
  video.StreamId = 0xE0;
  video.InputHandle = &input;
  plextest::setUpOneProgram(config, program, kVideoPid, kPmtPid);
  program.VideoStreams[0] = &video;
}

VideoMux VideoMux::fromFixture(const std::string &name) {
  return VideoMux(fixtureBytes(name));
}

void VideoMux::run_() {
  plextest::runMux(config, run);
}

std::vector<uint8_t> fixtureBytes(const std::string &name) {
  return plextest::readFile(plextest::fixture(name));
}

bool haveTool(const std::string &tool) {
  return plextest::haveTool(tool);
}

// Merging stderr into the output lets expectFfmpegDecodes treat an empty string as a decode
// without messages.
std::string runCommand(const std::string &command) {
  return plextest::runCommand(command + " 2>&1").output;
}

std::string writeTemp(const std::string &name, const std::vector<uint8_t> &bytes) {
  const char *dir = std::getenv("PLEXWRIGHT_BINARY_DIR");
  std::string path = std::string(dir ? dir : PLEXWRIGHT_BINARY_DIR) + "/video_test_" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void expectFfmpegDecodes(const std::string &name, const std::vector<uint8_t> &output) {
  if (!haveTool("ffmpeg")) return;
  EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -i " + writeTemp(name + ".ts", output) + " -f null -"), "")
      << name;
}

std::vector<PictureInfo> pictures(const std::vector<uint8_t> &es) {
  std::vector<PictureInfo> out;
  // The type sits in the sixth byte, after the four-byte start code and ten bits of temporal
  // reference, so a start code closer to the end is not reported.
  for (size_t i = 0; i + 5 < es.size(); ++i) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0)
      out.push_back({i, (es[i + 5] >> 3) & 7});
  }
  return out;
}

}  // namespace videotest

namespace videotest {
namespace {

void put(std::vector<uint8_t> &v, std::initializer_list<int> bytes) {
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
}

void sequenceHeader(std::vector<uint8_t> &v, const SynthSequence &s) {
  uint32_t br = s.bitRate400 & 0x3FFFF;
  uint32_t vbv = s.vbvSize & 0x3FF;
  // The 18-bit rate and 10-bit buffer size straddle bytes: rate 5000 and size 112 give 0x04, 0xE2,
  // 0x23, 0x80.
  put(v, {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x20 | (s.frameRateCode & 15), static_cast<int>(br >> 10),
          static_cast<int>((br >> 2) & 0xFF), static_cast<int>(((br & 3) << 6) | 0x20 | (vbv >> 5)),
          static_cast<int>((vbv & 0x1F) << 3)});
  if (s.mpeg1) return;
  put(v, {0, 0, 1, 0xB5, 0x10 | (s.profile & 7), (s.level << 4) | (s.progressiveSequence << 3) | 0x02, 0x00,
          0x01, 0x00, s.lowDelay ? 0x80 : 0x00});
}

}  // namespace

std::vector<uint8_t> synthStream(const SynthSequence &seq, const std::vector<SynthPicture> &pics) {
  std::vector<uint8_t> v;
  int temporal = 0;
  for (const SynthPicture &p : pics) {
    if (p.sequence) sequenceHeader(v, seq);
    if (p.gop) put(v, {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00});
    int tr = temporal++ & 0x3FF;
    // With tr 0, type 1 and vbvDelay 0xFFFF the bytes after the start code are 0x00, 0x0F, 0xFF,
    // 0xFC, 0x80.
    put(v, {0, 0, 1, 0x00, tr >> 2, ((tr & 3) << 6) | ((p.type & 7) << 3) | (p.vbvDelay >> 13),
            (p.vbvDelay >> 5) & 0xFF, ((p.vbvDelay & 0x1F) << 3) | 0x04, 0x80});
    if (!seq.mpeg1) {
      put(v, {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF0 | (p.structure & 3),
              (p.topFieldFirst << 7) | 0x40 | (p.repeatFirstField << 1), p.progressiveFrame ? 0x80 : 0x00});
    }
    put(v, {0, 0, 1, 0x01});
    // Filler runs from 0x55 to 0x5B, never zero, so it cannot form a start code.
    for (int i = 0; i < p.sliceBytes; ++i) v.push_back(static_cast<uint8_t>(0x55 + (i % 7)));
  }
  return v;
}

std::vector<SynthPicture> ibbpPattern(int count, int sliceBytes) {
  // Decoding order of closed groups of 13: I, then P B B four times.
  std::vector<SynthPicture> pics;
  for (int i = 0; i < count; ++i) {
    SynthPicture p;
    p.sliceBytes = sliceBytes;
    int k = i % 13;
    if (k == 0) {
      p.type = 1;
      p.sequence = p.gop = true;
    } else {
      p.type = (k % 3 == 1) ? 2 : 3;
    }
    pics.push_back(p);
  }
  return pics;
}

}  // namespace videotest
