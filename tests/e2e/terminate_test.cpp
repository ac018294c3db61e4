// Terminated multiplexes as a whole: the stretched PCR timeline of the first program's carrier, and the
// warnings of a clip too short to terminate cleanly or a stream that cannot finish by the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "mux_host.h"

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

int64_t limitFor(double frames, double period, double rate) {
  return static_cast<int64_t>(std::trunc((frames * period * rate / 27000000.0 + 750.2) / 1504.0));
}

}  // namespace

TEST(Terminated, PcrsOfTheCarrierSpanExactlyTheEndTimeOverLPackets) {
  AvMux m("video/video_10s_cbr.m2v", "audio_48k.ac3");
  m.terminate(9, 0, 6000000);
  ASSERT_FALSE(m.run.initReturnedNull);
  const double period = 900900;  // 29.97 Hz, counted as 30 frames a second
  const int64_t L = limitFor(270, period, 6000000);
  ASSERT_EQ(static_cast<int64_t>(m.run.output.size() / 188), L);
  // pcr(k) = k x T + (k + 1) x c with T + c = end / L: every PCR lies on k x end / L, offset by c.
  const double end = 270 * period;
  std::vector<double> offsets;
  for (int64_t k = 0; k < L; ++k) {
    const uint8_t *p = &m.run.output[static_cast<size_t>(k) * 188];
    if (((p[1] & 0x1F) << 8 | p[2]) != 0x21 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) continue;
    const uint8_t *b = p + 6;
    uint64_t base = (uint64_t(b[0]) << 25) | (uint64_t(b[1]) << 17) | (uint64_t(b[2]) << 9) | (uint64_t(b[3]) << 1) |
                    (b[4] >> 7);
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
  const double end = 30 * 900900.0, L = static_cast<double>(limitFor(30, 900900, 6e6));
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
  EXPECT_NE(w->header.find("pid = 0x0021"), std::string::npos);
  EXPECT_EQ(static_cast<int64_t>(m.run.output.size() / 188), limitFor(60, 900900, 150000));
}

TEST(Terminated, AudioOnlyProgramTakesTheAudioFramePeriod) {
  AvMux m(nullptr, "audio_48k.ac3");
  m.terminate(2, 0, 1000000);
  ASSERT_FALSE(m.run.initReturnedNull);
  // AC-3 at 48 kHz: 1536 samples = 864000 ticks, 31.25 frames per second, counted as 31 per second.
  EXPECT_EQ(static_cast<int64_t>(m.run.output.size() / 188), limitFor(62, 864000, 1000000));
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
