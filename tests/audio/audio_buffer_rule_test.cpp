// The default decoder buffer rule against every legal frame size: AC-3 at its three sample rates and
// nineteen bit rates, MPEG-1 audio Layers I, II and III at theirs. Each stream is made the way an
// encoder makes it (at 44.1 kHz the padded or odd-coded frames are spread so that the average is the
// nominal bit rate) and multiplexed alone, where it carries the PCR, and beside a video stream; every
// frame must be in the decoder buffer by its presentation time, by the library's own model (no
// warning 1) and by the transport stream reader's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio_test_support.h"

namespace {

using audiotest::AudioMux;

constexpr int kAc3Kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                              192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int kMpegKbps[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
};
constexpr int kHz[3] = {44100, 48000, 32000};
constexpr int kAc3Hz[3] = {48000, 44100, 32000};

struct Stream {
  std::string label;
  bool ac3 = false;
  int samplesPerFrame = 0;
  int hz = 0;
  int kbps = 0;
  std::vector<uint8_t> bytes;
  std::vector<size_t> frameSizes;
};

// `seconds` of frames; at 44.1 kHz the long frames are chosen so that the bytes sent so far never
// fall behind the nominal bit rate by a whole padding unit.
Stream ac3Stream(int fscod, int code, double seconds) {
  Stream s;
  s.ac3 = true;
  s.samplesPerFrame = 1536;
  s.hz = kAc3Hz[fscod];
  s.kbps = kAc3Kbps[code];
  s.label = "ac3_" + std::to_string(s.hz) + "_" + std::to_string(s.kbps);
  const int frames = static_cast<int>(seconds * s.hz / 1536) + 1;
  const double nominal = s.kbps * 1000.0 * 1536 / s.hz / 8;
  double sent = 0;
  for (int i = 0; i < frames; ++i) {
    bool odd =
        fscod == 1 && sent + audiotest::ac3Frame(static_cast<uint8_t>(fscod << 6 | code << 1)).size() + 1 <
                          nominal * (i + 1);
    auto f = audiotest::ac3Frame(static_cast<uint8_t>(fscod << 6 | code << 1 | (odd ? 1 : 0)),
                                 static_cast<uint8_t>(0x10 + i % 200));
    sent += static_cast<double>(f.size());
    s.frameSizes.push_back(f.size());
    audiotest::append(s.bytes, f);
  }
  return s;
}

// layer: 1, 2 or 3.
Stream mpegStream(int layer, int sampling, int index, double seconds) {
  Stream s;
  s.samplesPerFrame = layer == 1 ? 384 : 1152;
  s.hz = kHz[sampling];
  s.kbps = kMpegKbps[layer - 1][index];
  s.label = "layer" + std::to_string(layer) + "_" + std::to_string(s.hz) + "_" + std::to_string(s.kbps);
  const int frames = static_cast<int>(seconds * s.hz / s.samplesPerFrame) + 1;
  const double nominal = s.kbps * 1000.0 * s.samplesPerFrame / s.hz / 8;
  const uint8_t second = static_cast<uint8_t>(0xF8 | (4 - layer) << 1 | 1);  // MPEG-1, no CRC
  double sent = 0;
  for (int i = 0; i < frames; ++i) {
    const uint8_t third = static_cast<uint8_t>(index << 4 | sampling << 2);
    const size_t plain = audiotest::mpegFrame(second, third).size();
    const bool pad = sampling == 0 && sent + plain + 0.5 < nominal * (i + 1);
    auto f = audiotest::mpegFrame(second, static_cast<uint8_t>(third | (pad ? 2 : 0)),
                                  static_cast<uint8_t>(0x10 + i % 200));
    sent += static_cast<double>(f.size());
    s.frameSizes.push_back(f.size());
    audiotest::append(s.bytes, f);
  }
  return s;
}

// One legal frame size: AC-3 (fscod, frame size code) or MPEG audio (layer 1-3, sampling index,
// bitrate index).
struct FrameSize {
  bool ac3;
  int a, b, c;
};

Stream makeStream(const FrameSize &f, double seconds) {
  return f.ac3 ? ac3Stream(f.a, f.b, seconds) : mpegStream(f.a, f.b, f.c, seconds);
}

std::vector<FrameSize> everyLegalFrameSize() {
  std::vector<FrameSize> all;
  for (int fscod = 0; fscod < 3; ++fscod)
    for (int code = 0; code < 19; ++code) {
      // 640 kbit/s at 32 kHz: 3840-byte frames are larger than the standard buffer (fatal 60).
      if (fscod == 2 && code == 18) continue;
      all.push_back({true, fscod, code, 0});
    }
  for (int layer = 1; layer <= 3; ++layer)
    for (int sampling = 0; sampling < 3; ++sampling)
      for (int index = 1; index < 15; ++index) all.push_back({false, layer, sampling, index});
  return all;
}

// The frames of the audio PID as the reader sees them, each removed at its PTS (the stream's frames
// follow each other by the frame duration from the first timestamp of a PES they start in).
std::vector<tsread::AccessUnit> frameUnits(const tsread::PidStream &s, const Stream &in) {
  std::vector<tsread::AccessUnit> units;
  const double frameTicks = in.samplesPerFrame * 27000000.0 / in.hz;
  size_t pes = 0, at = 0;
  double t = 0;
  bool timed = false;
  for (size_t size : in.frameSizes) {
    if (at + size > s.es.size()) break;
    bool stamped = false;
    for (; pes < s.pes.size() && s.pes[pes].esOffset <= at; ++pes) {
      if (!s.pes[pes].hasPts) continue;
      t = s.pes[pes].pts * 300.0;
      timed = stamped = true;
    }
    if (!stamped && !units.empty()) t += frameTicks;
    units.push_back({at, at + size, timed, t, 0});
    at += size;
  }
  return units;
}

struct Setting {
  const char *label;
  int unitsPerPes;
  bool withVideo;
};

std::string check(const Stream &in, const Setting &how) {
  AudioMux m(in.bytes);
  m.audio.UnitsPerPES = how.unitsPerPes;
  VideoStreamRecord video{};
  plextest::MemoryInput videoIn;
  if (how.withVideo) {
    videoIn.bytes = plextest::readFile(plextest::fixture("terminate/video_576i.m2v"));
    video.StreamFlags = 0x100;
    video.UnitsPerPES = video.PESPerTimestamp = 1;
    video.InputHandle = &videoIn;
    m.prog.VideoStreams[0] = &video;
    m.prog.PIDWord = (m.prog.PIDWord & ~PROG_PCR_PID_MASK) | 0x100;
  }
  m.go();
  std::string problems;
  for (const auto &e : m.run.errors) problems += " fatal " + std::to_string(e.code);
  int underflows = m.run.countWarnings(1);
  if (underflows) problems += " warning 1 x " + std::to_string(underflows);
  tsread::TsFile ts = m.read();
  const tsread::PidStream *s = ts.find(audiotest::kAudioPid);
  if (!s) return problems + " no audio";
  const size_t expected = how.withVideo ? std::min(in.bytes.size(), s->es.size()) : in.bytes.size();
  if (s->es.size() != expected) problems += " es size " + std::to_string(s->es.size());
  tsread::ArrivalClock clock = tsread::arrivalClock(ts, how.withVideo ? 0x100 : audiotest::kAudioPid);
  if (!clock.valid) return problems + " no clock";
  // The library counts a packet in at the start of its slot; the reader at the arrival of its last
  // byte, up to one packet time later.
  tsread::BufferCheck b = tsread::checkDecoderBuffer(*s, frameUnits(*s, in), clock, 0, clock.ticksPerPacket);
  if (b.lateUnits) problems += " late " + std::to_string(b.lateUnits) + " (" + b.firstProblem + ")";
  return problems;
}

class AudioBufferRule : public testing::TestWithParam<FrameSize> {};

TEST_P(AudioBufferRule, EveryFrameArrivesOnTime) {
  const Setting settings[] = {{"alone, one frame per PES", 1, false},
                              {"alone, five frames per PES", 5, false},
                              {"with video, five frames per PES", 5, true}};
  const Stream in = makeStream(GetParam(), 6.0);
  for (const Setting &how : settings) EXPECT_EQ(check(in, how), "") << in.label << ", " << how.label;
}

INSTANTIATE_TEST_SUITE_P(EveryLegalFrameSize, AudioBufferRule, testing::ValuesIn(everyLegalFrameSize()),
                         [](const auto &info) { return makeStream(info.param, 0).label; });

}  // namespace

namespace {

// ffmpeg's AC-3 at 640 kbit/s and 44.1 kHz (2786- and 2788-byte frames) and the other fixtures of the
// terminated clips, under the default buffer rule.
TEST(AudioBufferRule, FfmpegStreamsArriveOnTime) {
  for (const char *name : {"terminate/audio_44k_640.ac3", "terminate/audio_48k_640.ac3",
                           "terminate/audio_44k_448.ac3", "terminate/audio_44k_256.mp2"}) {
    Stream in;
    in.label = name;
    in.ac3 = std::string(name).find(".ac3") != std::string::npos;
    in.samplesPerFrame = in.ac3 ? 1536 : 1152;
    in.hz = std::string(name).find("44k") != std::string::npos ? 44100 : 48000;
    in.bytes = plextest::readFile(plextest::fixture(name));
    for (size_t at = 0; at + 5 <= in.bytes.size();) {
      const size_t size = in.ac3 ? audiotest::ac3Frame(in.bytes[at + 4]).size()
                                 : audiotest::mpegFrame(in.bytes[at + 1], in.bytes[at + 2]).size();
      in.frameSizes.push_back(size);
      at += size;
    }
    for (const Setting &how : {Setting{"alone", 1, false}, Setting{"alone, five per PES", 5, false},
                               Setting{"with video, five per PES", 5, true}})
      EXPECT_EQ(check(in, how), "") << name << ", " << how.label;
  }
}

}  // namespace

namespace {

// 200 s of 640 kbit/s AC-3 at 48 kHz carrying its program's PCR, five frames to a PES: a PES whose
// length met one PCR more than foreseen ends in a stuffed packet, and the buffer must have room to
// make up for it.
TEST(AudioBufferRule, ALongPcrCarrierStaysOnTime) {
  const Stream in = ac3Stream(0, 18, 200.0);
  EXPECT_EQ(check(in, Setting{"alone, five per PES", 5, false}), "");
}

}  // namespace
