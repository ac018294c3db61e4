// Terminated multiplexes as a whole: the stretched PCR timeline of the first program's carrier, and the
// warnings of a clip too short to terminate cleanly or a stream that cannot finish by the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mux_host.h"
#include "test_command.h"
#include "ts_reader.h"

using plextest::MemoryInput;
using plextest::MuxRun;

namespace {

struct AvMux {
  MuxConfig cfg{};
  ProgramRecord prog{};
  VideoStreamRecord video{};
  AudioStreamRecord audio{};
  MemoryInput videoIn, audioIn;
  MuxRun run;
  AvMux(const char *videoFixture, const char *audioFixture) {
    plextest::setUpOneProgram(cfg, prog, 0x21, 0x30);
    int a = 0;
    if (videoFixture) {
      videoIn.bytes = plextest::readFile(plextest::fixture(videoFixture));
      video.StreamFlags = 0x21;
      video.UnitsPerPES = video.PESPerTimestamp = 1;
      video.StreamId = 0xE0;
      video.InputHandle = &videoIn;
      prog.VideoStreams[0] = &video;
    }
    if (audioFixture) {
      audioIn.bytes = plextest::readFile(plextest::fixture(audioFixture));
      audio.StreamFlags = videoFixture ? 0x24 : 0x21;
      audio.UnitsPerPES = audio.PESPerTimestamp = 1;
      audio.InputHandle = &audioIn;
      prog.AudioStreams[a++] = &audio;
    }
  }
  void terminate(int seconds, int frames, double rate) {
    cfg.Terminate = 1;
    cfg.Duration.Seconds = seconds;
    cfg.Duration.Frames = frames;
    cfg.TransportRate = rate;
    plextest::runMux(cfg, run);
  }
  const plextest::Message *warning(int code) const {
    for (const auto &w : run.warnings)
      if (w.code == code) return &w;
    return nullptr;
  }
};

// The elementary stream bytes of a PID: packet payloads with the PES headers taken off.
std::vector<uint8_t> elementaryStream(const std::vector<uint8_t> &ts, int pid) {
  std::vector<uint8_t> es;
  for (size_t i = 0; i + 188 <= ts.size(); i += 188) {
    const uint8_t *p = &ts[i];
    if (((p[1] & 0x1F) << 8 | p[2]) != pid || !(p[3] & 0x10)) continue;
    size_t at = (p[3] & 0x20) ? 5 + p[4] : 4;
    if (p[1] & 0x40) at += 9 + p[at + 8];
    es.insert(es.end(), p + at, p + 188);
  }
  return es;
}

// The packet limit for a rate the run chose itself (the other cases state theirs, worked by hand).
int64_t limitFor(double frames, double period, double rate) {
  return static_cast<int64_t>(std::trunc((frames * period * rate / 27000000.0 + 750.2) / 1504.0));
}

}  // namespace

TEST(Terminated, PcrsOfTheCarrierSpanExactlyTheEndTimeOverLPackets) {
  AvMux m("video/video_10s_cbr.m2v", "audio_48k.ac3");
  m.terminate(9, 0, 6000000);
  ASSERT_FALSE(m.run.initReturnedNull);
  const double period = 900900;  // 29.97 Hz, counted as 30 frames a second
  // 270 x 900900 = 243243000 ticks = 54054000 bits at 6 Mbit/s; (54054000 + 750.2) / 1504 = 35940.66
  const int64_t L = 35940;
  ASSERT_EQ(static_cast<int64_t>(m.run.output.size() / 188), L);
  // pcr(k) = k x T + (k + 1) x c with T + c = end / L: every PCR lies on k x end / L, offset by c.
  const double end = 270 * period;
  std::vector<double> offsets;
  for (int64_t k = 0; k < L; ++k) {
    const uint8_t *p = &m.run.output[static_cast<size_t>(k) * 188];
    if (((p[1] & 0x1F) << 8 | p[2]) != 0x21 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) continue;
    const uint8_t *b = p + 6;
    uint64_t base = (uint64_t(b[0]) << 25) | (uint64_t(b[1]) << 17) | (uint64_t(b[2]) << 9) |
                    (uint64_t(b[3]) << 1) | (b[4] >> 7);
    double pcr = base * 300.0 + (((b[4] & 1) << 8) | b[5]);
    offsets.push_back(pcr - k * end / L);
  }
  ASSERT_GT(offsets.size(), 50u);
  for (double o : offsets) EXPECT_NEAR(o, offsets.front(), 2.0);
  EXPECT_EQ(m.warning(12), nullptr);
}

TEST(Terminated, AClipTooShortForItsRateWarns12) {
  AvMux m("video/video_10s_cbr.m2v", nullptr);
  m.terminate(1, 0, 6000000);
  ASSERT_FALSE(m.run.initReturnedNull);
  const plextest::Message *w = m.warning(12);
  ASSERT_NE(w, nullptr);
  // The stretch per packet is (end - L x 1504 / rate x 27e6) / L ticks, a clock deviation of
  // rate x c / 1504 Hz; a second's worth of packets is too few to stay within 810 Hz.
  // 30 x 900900 = 27027000 ticks = 6006000 bits; (6006000 + 750.2) / 1504 = 3993.85
  const double end = 30 * 900900.0, L = 3993;
  double c = (end - L * 1504 / 6e6 * 27e6) / L;
  EXPECT_EQ(w->text, "Stream too short - unable to correctly terminate (" +
                         std::to_string(static_cast<int>(std::fabs(6e6 * c / 1504))) + ").\n");
  EXPECT_EQ(w->header, "\nWarning: packet = 0, time = 0.00s\n");
  EXPECT_EQ(m.run.output.size() / 188, static_cast<size_t>(L));
}

TEST(Terminated, AStreamThatCannotFinishByTheLimitWarns15) {
  // Video of about 300 kbit/s and 192 kbit/s audio squeezed into 150 kbit/s: the limit comes first.
  AvMux m("video/video_10s_cbr.m2v", "audio_48k.mp2");
  m.terminate(2, 0, 150000);
  ASSERT_FALSE(m.run.initReturnedNull);
  EXPECT_NE(m.warning(11), nullptr);
  const plextest::Message *w = m.warning(15);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->text, "Terminated stream, PID 0x0021, source ended prior to stream.\n");
  // The PID is the message's argument; the header names none.
  EXPECT_EQ(w->header.find("pid ="), std::string::npos) << w->header;
  EXPECT_EQ(w->header.rfind("\nWarning: packet = ", 0), 0u) << w->header;
  // 60 x 900900 = 54054000 ticks = 300300 bits at 150 kbit/s; (300300 + 750.2) / 1504 = 200.17
  EXPECT_EQ(m.run.output.size() / 188, 200u);
}

TEST(Terminated, AudioOnlyProgramTakesTheAudioFramePeriod) {
  AvMux m(nullptr, "audio_48k.ac3");
  m.terminate(2, 0, 1000000);
  ASSERT_FALSE(m.run.initReturnedNull);
  // AC-3 at 48 kHz: 1536 samples = 864000 ticks, 31.25 frames per second, counted as 31 per second.
  // 62 x 864000 = 53568000 ticks = 1984000 bits at 1 Mbit/s; (1984000 + 750.2) / 1504 = 1319.65
  EXPECT_EQ(m.run.output.size() / 188, 1319u);
}

// The audio's frames parsed when the stream was created already meet the cut: a clip shorter than that
// look-ahead ends its audio on a frame boundary at the end time, with nothing left unsent.
TEST(Terminated, AShortClipEndsItsAudioOnAFrameBoundary) {
  for (const char *audio : {"audio_48k.ac3", "audio_48k.mp2"}) {
    AvMux m("video/video_480i_cbr.m2v", audio);
    m.terminate(1, 15, 4000000);
    ASSERT_FALSE(m.run.initReturnedNull) << audio;
    EXPECT_EQ(m.warning(15), nullptr) << audio;
    std::vector<uint8_t> es = elementaryStream(m.run.output, 0x24);
    std::vector<uint8_t> in = m.audioIn.bytes;
    const size_t frame = std::string(audio).find("ac3") != std::string::npos ? 1536 : 576;
    ASSERT_GT(es.size(), 0u) << audio;
    EXPECT_EQ(es.size() % frame, 0u) << audio;
    EXPECT_TRUE(std::equal(es.begin(), es.end(), in.begin())) << audio;
    // The last frame's PTS lies before the end time: 45 frames of 900900 ticks from the start.
    EXPECT_LE(es.size() / frame * (frame == 1536 ? 864000.0 : 648000.0), 45 * 900900.0 + 864000) << audio;
  }
}

TEST(Terminated, AStartLaterThan61FramesIsFatal45) {
  AvMux m(nullptr, "audio_48k.ac3");
  m.audio.StartOffset = 2 * 90000;  // two seconds: 63 AC-3 frames
  m.terminate(2, 0, 1000000);
  ASSERT_TRUE(m.run.initReturnedNull);
  ASSERT_EQ(m.run.errors.size(), 1u);
  EXPECT_EQ(m.run.errors[0].code, 45);
  EXPECT_EQ(m.run.errors[0].text, "Initial delay > 1 second.  Invalid stream.\n");
  EXPECT_EQ(m.run.errors[0].header, "\nFatal Error: packet = 0, time = 0.00s\n");
}

TEST(Delays, ADelayedStreamCarryingThePcrWarns10) {
  AvMux m(nullptr, "audio_48k.ac3");
  m.audio.StreamDelay = 9000;
  plextest::runMux(m.cfg, m.run);
  ASSERT_FALSE(m.run.initReturnedNull);
  const plextest::Message *w = m.warning(10);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->text, "ProgramNumber=1: Delayed Stream with PCRs - PCRs delayed also.\n");
  EXPECT_EQ(w->header, "\nWarning: packet = 0, pid = 0x0021, time = 0.00s\n");
}

TEST(Terminated, WithoutADurationIsFatal40) {
  AvMux m("video/video_10s_cbr.m2v", nullptr);
  m.terminate(0, 0, 1000000);
  ASSERT_TRUE(m.run.initReturnedNull);
  ASSERT_EQ(m.run.errors.size(), 1u);
  EXPECT_EQ(m.run.errors[0].code, 40);
  EXPECT_EQ(m.run.errors[0].text, "Terminated stream requires duration to be specified.\n");
}

// ---- Clips cut to the exact length, as Generate Transport makes them ----
//
// The terminated clip of a 2.5 s input is 1 s and 15 frames long. The video is checked for its
// vbv_delay (the fixtures are constant-rate ffmpeg streams whose values are right), AC-3 goes five
// frames to a PES with the AC-3 buffer rule, and the transport rate is automatic or 10 or 20 Mbit/s
// with the host refilled after every packet or at 8 pending units.
namespace {

struct AudioFixture {
  const char *name;
  bool ac3;
  int hz;
};
const AudioFixture kClipAudio[] = {
    {"terminate/audio_44k_448.ac3", true, 44100},  {"terminate/audio_48k_448.ac3", true, 48000},
    {"terminate/audio_44k_640.ac3", true, 44100},  {"terminate/audio_48k_640.ac3", true, 48000},
    {"terminate/audio_44k_256.mp2", false, 44100}, {"terminate/audio_48k_256.mp2", false, 48000},
};
struct VideoFixture {
  const char *name;  // null: audio only
  double period;     // frame period, ticks
};
const VideoFixture kClipVideo[] = {
    {"terminate/video_1080i.m2v", 900900}, {"terminate/video_576i.m2v", 1080000}, {nullptr, 0}};

struct ClipCase {
  VideoFixture video;
  AudioFixture audio;
  double rate;
  int readThreshold;
};

std::vector<ClipCase> clipCases() {
  std::vector<ClipCase> all;
  for (const auto &v : kClipVideo)
    for (const auto &a : kClipAudio)
      for (double rate : {0.0, 10e6, 20e6})
        for (int threshold : {0, 8}) all.push_back({v, a, rate, threshold});
  return all;
}

std::string clipName(const ClipCase &c) {
  auto stem = [](const char *path) {
    std::string s = path;
    s = s.substr(s.rfind('/') + 1);
    for (char &ch : s)
      if (ch == '.') ch = '_';
    return s;
  };
  std::string name = c.video.name ? stem(c.video.name) : "audio_only";
  name += "_" + stem(c.audio.name) + "_" +
          (c.rate == 0 ? std::string("auto") : std::to_string(int(c.rate / 1e6)) + "M");
  return name + "_threshold" + std::to_string(c.readThreshold);
}

// Frame sizes of an MPEG-1 Layer II or AC-3 elementary stream of whole frames, from the published
// tables; 0 where no frame header is.
size_t frameBytes(const std::vector<uint8_t> &es, size_t at, bool ac3) {
  if (ac3) {
    static const int kWords[3][19] = {
        {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
        {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
        {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920}};
    if (at + 5 > es.size() || es[at] != 0x0B || es[at + 1] != 0x77) return 0;
    int fscod = es[at + 4] >> 6, code = es[at + 4] & 0x3F;
    if (fscod == 3 || code >= 38) return 0;
    return kWords[fscod][code >> 1] * 2u + ((fscod == 1 && (code & 1)) ? 2 : 0);
  }
  static const int kKbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  if (at + 3 > es.size() || es[at] != 0xFF || (es[at + 1] & 0xFE) != 0xFC) return 0;
  int index = es[at + 2] >> 4, sf = (es[at + 2] >> 2) & 3;
  if (index == 0 || index == 15 || sf == 3) return 0;
  const int hz[3] = {44100, 48000, 32000};
  return 144u * kKbps[index] * 1000 / hz[sf] + ((es[at + 2] & 2) ? 1 : 0);
}

// Number of whole frames at the start of `es`, and whether that is all of it.
std::pair<size_t, bool> wholeFrames(const std::vector<uint8_t> &es, bool ac3) {
  size_t at = 0, frames = 0;
  for (size_t size; at < es.size() && (size = frameBytes(es, at, ac3)) != 0 && at + size <= es.size();
       at += size)
    ++frames;
  return {frames, at == es.size()};
}

std::string writeClip(const std::string &name, const std::vector<uint8_t> &bytes) {
  std::string path = std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/e2e/clip_" + name + ".ts";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

class ExactLengthClip : public testing::TestWithParam<ClipCase> {};

TEST_P(ExactLengthClip, EndsCleanly) {
  const ClipCase &c = GetParam();
  MuxConfig cfg{};
  ProgramRecord prog{};
  VideoStreamRecord video{};
  AudioStreamRecord audio{};
  MemoryInput videoIn, audioIn;
  MuxRun run;
  plextest::setUpOneProgram(cfg, prog, c.video.name ? 0x21 : 0x22, 0x30);
  if (c.video.name) {
    videoIn.bytes = plextest::readFile(plextest::fixture(c.video.name));
    video.StreamFlags = 0x21 | SF_CHECK_VBV_DELAY;
    video.UnitsPerPES = video.PESPerTimestamp = 1;
    video.InputHandle = &videoIn;
    prog.VideoStreams[0] = &video;
  }
  audioIn.bytes = plextest::readFile(plextest::fixture(c.audio.name));
  audio.StreamFlags = 0x22 | (c.audio.ac3 ? SF_AC3_BUFFER_RULE : 0);
  audio.UnitsPerPES = c.audio.ac3 ? 5 : 1;
  audio.PESPerTimestamp = 1;
  audio.InputHandle = &audioIn;
  prog.AudioStreams[0] = &audio;
  cfg.TransportRate = c.rate;
  cfg.ReadThreshold = c.readThreshold;
  cfg.Terminate = 1;
  cfg.Duration.Seconds = 1;
  cfg.Duration.Frames = 15;
  plextest::runMux(cfg, run);
  ASSERT_FALSE(run.initReturnedNull);
  for (const auto &e : run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
  // Only the PCR stretch of so short a clip may be reported (warning 12).
  for (const auto &w : run.warnings)
    if (w.code != 12) ADD_FAILURE() << "warning " << w.code << ": " << w.text;

  const double frameSamples = c.audio.ac3 ? 1536 : 1152;
  const double audioPeriod = frameSamples * 27000000.0 / c.audio.hz;
  const double period =
      c.video.name ? c.video.period : (c.audio.hz == 44100 ? audioPeriod : std::trunc(audioPeriod));
  const double frames = std::trunc(27000000.0 / period + 0.5) + 15;
  const double end = frames * period;
  EXPECT_EQ(static_cast<int64_t>(run.output.size() / 188), limitFor(frames, period, run.result));

  // The audio is the input up to a frame boundary, and its last frame ends within one frame period of
  // the end time.
  const std::vector<uint8_t> es = elementaryStream(run.output, 0x22);
  ASSERT_LE(es.size(), audioIn.bytes.size());
  EXPECT_TRUE(std::equal(es.begin(), es.end(), audioIn.bytes.begin()));
  const auto [count, whole] = wholeFrames(es, c.audio.ac3);
  EXPECT_TRUE(whole) << "the audio ends inside a frame";
  tsread::TsFile ts = tsread::readTransportStream(run.output);
  const tsread::PidStream *a = ts.find(0x22);
  ASSERT_NE(a, nullptr);
  ASSERT_FALSE(a->pes.empty());
  const tsread::PesPacket &first = a->pes.front();
  ASSERT_TRUE(first.hasPts);
  const double lastEnd = first.pts * 300.0 + static_cast<double>(count) * audioPeriod;
  EXPECT_NEAR(lastEnd, end, audioPeriod)
      << "last audio frame ends at " << lastEnd / 27e6 << " s of " << end / 27e6 << " s";

  if (!plextest::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const std::string path = writeClip(clipName(c), run.output);
  EXPECT_EQ(plextest::runCommand("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -f null - 2>&1").output,
            "");
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Clips, ExactLengthClip, testing::ValuesIn(clipCases()),
                         [](const auto &info) { return clipName(info.param); });

}  // namespace
