// Whole multiplexes of the audio fixtures, read back from the output and checked with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "audio_test_support.h"
#include "ts_expect.h"

namespace {

using audiotest::AudioMux;
using plextest::fixture;
using plextest::readFile;

struct FixtureCase {
  const char *label;
  const char *name;
  bool ac3;
  double frameTicks;  // duration of one frame
  int32_t bitRate;
  int32_t decoderBuffer;  // what the stream declares for itself
};

const FixtureCase kFixtures[] = {
    {"ac3_48k", "audio_48k.ac3", true, 864000.0, 384000, 3400 - 192},
    {"mp2_48k", "audio_48k.mp2", false, 648000.0, 192000, 3400 - 96},
    {"mp2_44k", "audio_44k.mp2", false, 1152 * 27000000.0 / 44100, 192000, 3400 - 96},
};

uint64_t expectedPts(const FixtureCase &c, size_t frame, double startTicks = 0) {
  double first = 663552000000.0 / c.bitRate + startTicks;
  return static_cast<uint64_t>(std::floor((first + frame * c.frameTicks) / 300.0)) & ((1ull << 33) - 1);
}

std::string codes(const std::vector<plextest::Message> &m) {
  std::string out;
  for (const auto &x : m) out += std::to_string(x.code) + ": " + x.text;
  return out;
}

// Frames of the audio PID, each removed at its own presentation time: the first frame that starts
// in a timestamped PES takes that PTS, later ones follow by the frame duration.
std::vector<tsread::AccessUnit> frameUnits(const tsread::PidStream &s, bool ac3, double frameTicks) {
  std::vector<tsread::AccessUnit> units;
  size_t pes = 0;
  double t = 0;
  bool timed = false;
  for (const auto &[at, size] : audiotest::splitFrames(s.es, ac3)) {
    bool stamped = false;
    for (; pes < s.pes.size() && s.pes[pes].esOffset <= at; ++pes) {
      if (!s.pes[pes].hasPts) continue;
      t = s.pes[pes].pts * 300.0;
      timed = stamped = true;
    }
    if (!stamped && !units.empty()) t += frameTicks;
    units.push_back({at, at + size, timed, t, 0});
  }
  return units;
}

class AudioFixture : public testing::TestWithParam<FixtureCase> {};

// Every frame in its own PES: the output carries the input whole, every PTS is the exact sample
// time, PES lengths are exact, ffprobe reads the same timestamps and ffmpeg decodes without a word.
TEST_P(AudioFixture, EveryFrameTimedExactlyAndDecodable) {
  const FixtureCase &c = GetParam();
  AudioMux m(readFile(fixture(c.name)));
  const std::vector<uint8_t> input = m.input.bytes;
  m.go();
  ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
  EXPECT_TRUE(m.run.warnings.empty()) << codes(m.run.warnings);
  EXPECT_EQ(m.audio.StreamType, c.ac3 ? 0x81 : 0x04);

  tsread::TsFile ts = m.read();
  const tsread::PidStream *s = ts.find(audiotest::kAudioPid);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ccErrors, 0);
  ASSERT_EQ(s->es, input);
  auto frames = audiotest::splitFrames(s->es, c.ac3);
  ASSERT_EQ(s->pes.size(), frames.size());
  std::vector<int64_t> ours;
  for (size_t i = 0; i < frames.size(); ++i) {
    const tsread::PesPacket &p = s->pes[i];
    EXPECT_EQ(p.streamId, c.ac3 ? 0xBD : 0xC0);
    EXPECT_TRUE(p.hasPts && !p.hasDts);
    EXPECT_TRUE(p.headerOk && p.ptsMarkersOk);
    // Without data alignment a PES starts at a packet boundary before its frame.
    EXPECT_LE(p.esOffset, frames[i].first) << i;
    if (i + 1 < frames.size()) {
      EXPECT_GT(s->pes[i + 1].esOffset, frames[i].first) << i;
    }
    EXPECT_EQ(p.pts, expectedPts(c, i)) << i;
    EXPECT_EQ(p.declaredLength, p.headerLength - 6 + p.payload.size()) << i;
    ours.push_back(static_cast<int64_t>(p.pts));
  }

  // The decoder buffer never holds more than the stream declares, and no frame arrives late.
  tsread::ArrivalClock clock = tsread::arrivalClock(ts, audiotest::kAudioPid);
  ASSERT_TRUE(clock.valid);
  tsread::BufferCheck check =
      tsread::checkDecoderBuffer(*s, frameUnits(*s, c.ac3, c.frameTicks), clock, c.decoderBuffer);
  EXPECT_TRUE(check.ok) << check.firstProblem;
  EXPECT_EQ(check.overflowPackets, 0u);
  EXPECT_EQ(check.lateUnits, 0u);
  EXPECT_LE(check.maxFullness, c.decoderBuffer);

  if (!audiotest::haveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  std::string path = audiotest::writeTemp(std::string("audio_out_") + c.name + ".ts", m.run.output);
  EXPECT_EQ(audiotest::ffprobeAudioPts(path), ours);
  EXPECT_EQ(audiotest::ffmpegErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AudioFixture, testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.label); });

// Padded and unpadded frames alternate at 44.1 kHz; the timestamps follow the sample clock only.
TEST(AudioTiming, PtsStepsAt44kFollowTheSampleClock) {
  AudioMux m(readFile(fixture("audio_44k.mp2")));
  m.cfg.StartTime = 27000000.0 * 3600;  // an hour in: larger values, same steps
  m.go();
  ASSERT_TRUE(m.run.errors.empty());
  tsread::PidStream s = m.audioStream();
  auto frames = audiotest::splitFrames(s.es, false);
  std::set<size_t> sizes;
  for (auto &f : frames) sizes.insert(f.second);
  EXPECT_EQ(sizes, (std::set<size_t>{626, 627}));
  ASSERT_EQ(s.pes.size(), frames.size());
  for (size_t i = 0; i < s.pes.size(); ++i)
    EXPECT_EQ(s.pes[i].pts, expectedPts(kFixtures[2], i, m.cfg.StartTime)) << i;
}

// Five AC-3 frames per PES: each PES_packet_length is exactly what the PES carries, though the PCRs
// of the stream take room in some of its packets; each PES is timed by the first frame starting in it.
TEST(AudioPes, Ac3FivePerPesHasExactLengths) {
  for (bool aligned : {false, true}) {
    SCOPED_TRACE(aligned ? "data alignment" : "no alignment");
    AudioMux m(readFile(fixture("audio_48k.ac3")));
    m.audio.UnitsPerPES = 5;
    if (aligned) m.audio.StreamFlags |= SF_DATA_ALIGNMENT;
    m.prog.PCRInterval = 20;
    m.go();
    ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
    EXPECT_TRUE(m.run.warnings.empty()) << codes(m.run.warnings);
    tsread::TsFile ts = m.read();
    const tsread::PidStream &s = *ts.find(audiotest::kAudioPid);
    EXPECT_GT(s.pcrs.size(), 100u);
    auto frames = audiotest::splitFrames(s.es, true);
    ASSERT_EQ(frames.size(), 94u);
    ASSERT_EQ(s.pes.size(), 19u);
    for (size_t k = 0; k < s.pes.size(); ++k) {
      const tsread::PesPacket &p = s.pes[k];
      EXPECT_EQ(p.declaredLength, p.headerLength - 6 + p.payload.size()) << k;
      EXPECT_EQ(p.pts, expectedPts(kFixtures[0], 5 * k)) << k;
      EXPECT_LE(p.esOffset, frames[5 * k].first);
      if (k > 0) {
        EXPECT_GT(p.esOffset, frames[5 * k - 1].first);
      }
      if (aligned) {
        EXPECT_EQ(p.esOffset, frames[5 * k].first);
        EXPECT_EQ(p.payload.size(), std::min<size_t>(5, 94 - 5 * k) * 1536);
      }
    }
    if (audiotest::haveFfprobe()) {
      std::string path = audiotest::writeTemp(aligned ? "audio_ac3_u5a.ts" : "audio_ac3_u5.ts", m.run.output);
      EXPECT_EQ(audiotest::ffmpegErrors(path), "");
    }
  }
}

TEST(AudioStart, SkipFramesDropsTheFirstFramesAndCountsDownInTheRecord) {
  AudioMux m(readFile(fixture("audio_48k.mp2")));
  m.audio.SkipFrames = 3;
  const std::vector<uint8_t> input = m.input.bytes;
  m.go();
  ASSERT_TRUE(m.run.errors.empty());
  EXPECT_EQ(m.audio.SkipFrames, 0);
  tsread::PidStream s = m.audioStream();
  ASSERT_EQ(s.es.size(), input.size() - 3 * 576);
  EXPECT_TRUE(std::equal(s.es.begin(), s.es.end(), input.begin() + 3 * 576));
  EXPECT_EQ(s.pes.front().pts, expectedPts(kFixtures[1], 0));
}

// Audio only in the first program of a terminated multiplex: the audio is the terminated stream, its
// frame duration the frame period; the output has exactly the packet limit and the audio ends on a
// frame boundary.
TEST(AudioTerminated, CutOnAFrameBoundaryWithExactlyLPackets) {
  AudioMux m(readFile(fixture("audio_48k.ac3")));
  m.cfg.Terminate = 1;
  m.cfg.Duration.Seconds = 2;
  m.go();
  ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
  // A transport this slow cannot stretch its PCRs within 810 Hz (warning 12); nothing else is wrong.
  for (const auto &w : m.run.warnings) EXPECT_EQ(w.code, 12) << w.text;
  // 31.25 frames per second rounds to 31: 62 frames of 864000 ticks.
  const double end = 62 * 864000.0;
  const size_t limit = static_cast<size_t>((end * m.run.result / 27000000.0 + 750.2) / 1504);
  EXPECT_EQ(plextest::packetCount(m.run), limit);
  tsread::PidStream s = m.audioStream();
  auto frames = audiotest::splitFrames(s.es, true);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(s.es.size(), frames.size() * 1536);
  EXPECT_LT(frames.size(), 94u);
  // The start was rounded up to whole frame periods: 1728000 ticks are two.
  EXPECT_EQ(s.pes.front().pts, 2 * 864000 / 300u);
  // The frames sent are the ones presented before the end.
  EXPECT_LE(s.pes.back().pts * 300.0, end + 864000.0);
  if (audiotest::haveFfprobe()) {
    EXPECT_EQ(audiotest::ffmpegErrors(audiotest::writeTemp("audio_terminated.ts", m.run.output)), "");
  }
}

// In retry mode a dry input does not end the stream; once every input is used up the multiplex still
// ends and the output is the same elementary stream.
TEST(AudioRetry, RetryModeEndsWithEveryFrameSent) {
  AudioMux m(readFile(fixture("audio_48k.mp2")));
  m.audio.RetryInterval = 9000;
  const std::vector<uint8_t> input = m.input.bytes;
  m.go();
  ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
  EXPECT_EQ(m.audioStream().es, input);
}

TEST(AudioChanges, HeaderChangesRaiseTheirWarnings) {
  using audiotest::ac3Frame;
  using audiotest::append;
  using audiotest::mpegFrame;
  struct Case {
    const char *what;
    std::vector<uint8_t> a, b;
    bool ac3;
    int warning, value;
  };
  const Case cases[] = {
      {"MPEG bit rate", mpegFrame(0xFD, 0xA4), mpegFrame(0xFD, 0x84), false, 8, 8},
      {"MPEG sampling", mpegFrame(0xFD, 0xA4), mpegFrame(0xFD, 0xA8), false, 7, 2},
      {"MPEG layer", mpegFrame(0xFD, 0xA4), mpegFrame(0xFB, 0xA4), false, 6, 5},
      {"AC-3 frame size", ac3Frame(0x1C), ac3Frame(0x18), true, 5, 12},
      {"AC-3 sample rate", ac3Frame(0x1C), ac3Frame(0x9C), true, 4, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    append(bytes, c.a, 20);
    append(bytes, c.b, 20);
    AudioMux m(bytes);
    m.go();
    ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
    ASSERT_EQ(m.run.warnings.size(), 1u) << codes(m.run.warnings);
    EXPECT_EQ(m.run.warnings[0].code, c.warning);
    EXPECT_NE(m.run.warnings[0].text.find("to " + std::to_string(c.value) + "."), std::string::npos)
        << m.run.warnings[0].text;
    EXPECT_NE(m.run.warnings[0].header.find("pid = 0x0044"), std::string::npos);
    EXPECT_EQ(m.audioStream().es, bytes);
  }
}

TEST(AudioBuffer, SizeRules) {
  using audiotest::ac3Frame;
  using audiotest::append;
  // 640 kbit/s AC-3 at 32 kHz: 3840-byte frames exceed any standard buffer.
  std::vector<uint8_t> big;
  append(big, ac3Frame(0x80 | 36), 5);
  AudioMux m(big);
  m.go();
  EXPECT_TRUE(m.failedWith(60)) << codes(m.run.errors);
  // With the AC-3 rule the buffer is the frame plus 616 bytes, and the frames go through.
  AudioMux rule(big);
  rule.audio.StreamFlags |= SF_AC3_BUFFER_RULE;
  rule.go();
  EXPECT_TRUE(rule.run.errors.empty()) << codes(rule.run.errors);
  EXPECT_EQ(rule.audioStream().es, big);
  // So many frames per PES that one PES cannot be measured in the input ring.
  AudioMux many(readFile(fixture("audio_48k.ac3")));
  many.audio.UnitsPerPES = 40;
  many.go();
  EXPECT_TRUE(many.run.errors.empty());
  EXPECT_TRUE(many.run.hasWarning(13));
}

}  // namespace

namespace {

TEST(AudioStart, HoldBackKeepsALateStartingStreamOutOfTheMultiplex) {
  AudioMux m(readFile(fixture("audio_48k.ac3")));
  m.audio.StartOffset = 90000;  // first PTS 1 s later
  m.go();
  ASSERT_TRUE(m.run.errors.empty());
  tsread::TsFile ts = m.read();
  const tsread::PidStream &s = *ts.find(audiotest::kAudioPid);
  const double firstPts = 1728000.0 + 27000000.0;
  EXPECT_EQ(s.pes.front().pts, static_cast<uint64_t>(firstPts / 300));
  // Not before the first PTS less the buffer's time at the bit rate and a tenth of a second.
  const double holdBack = firstPts - (3208 * 8 * 27000000.0 / 384000 + 2700000);
  tsread::ArrivalClock clock = tsread::arrivalClock(ts, audiotest::kAudioPid);
  ASSERT_TRUE(clock.valid);
  ASSERT_FALSE(s.esPackets.empty());
  const double firstPayload = clock.packetEnd(s.esPackets.front().first) - clock.ticksPerPacket;
  EXPECT_GE(firstPayload, holdBack - clock.ticksPerPacket);
  EXPECT_LT(firstPayload, holdBack + 20 * clock.ticksPerPacket);
}

TEST(AudioPes, TimestampEveryOtherPesAndRandomAccessOnTimedOnes) {
  AudioMux m(readFile(fixture("audio_48k.mp2")));
  m.audio.PESPerTimestamp = 2;
  m.audio.UnitsPerPES = 2;
  m.audio.StreamFlags |= SF_DATA_ALIGNMENT | SF_RANDOM_ACCESS | SF_COPYRIGHT;
  m.go();
  ASSERT_TRUE(m.run.errors.empty());
  EXPECT_TRUE(m.run.warnings.empty()) << codes(m.run.warnings);
  tsread::PidStream s = m.audioStream();
  ASSERT_EQ(s.pes.size(), 63u);  // 125 frames, two per PES
  for (size_t k = 0; k < s.pes.size(); ++k) {
    EXPECT_EQ(s.pes[k].hasPts, k % 2 == 0) << k;
    EXPECT_EQ(s.pes[k].randomAccess, k % 2 == 0) << k;
    EXPECT_EQ(s.pes[k].flags, 0x80 | 0x04 | 0x02) << k;
    EXPECT_EQ(s.pes[k].esOffset, 2 * k * 576) << k;
    if (s.pes[k].hasPts) {
      EXPECT_EQ(s.pes[k].pts, expectedPts(kFixtures[1], 2 * k));
    }
  }
}

// With video in the program the audio starts at the video's first presentation time; OwnStart
// keeps the audio's own start instead.
TEST(AudioStart, FollowsTheProgramsVideoUnlessOwnStart) {
  for (int ownStart : {0, 1}) {
    SCOPED_TRACE(ownStart);
    AudioMux m(readFile(fixture("audio_48k.ac3")));
    plextest::MemoryInput video;
    video.bytes = readFile(fixture("video_480i.m2v"));
    VideoStreamRecord vrec{};
    vrec.StreamFlags = 0x41;
    vrec.UnitsPerPES = 1;
    vrec.PESPerTimestamp = 1;
    vrec.StreamId = 0xE0;
    vrec.InputHandle = &video;
    m.prog.VideoStreams[0] = &vrec;
    m.prog.PIDWord = (m.prog.PIDWord & ~PROG_PCR_PID_MASK) | 0x41;
    m.audio.OwnStart = ownStart;
    m.go();
    ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
    tsread::TsFile ts = m.read();
    const tsread::PidStream *v = ts.find(0x41);
    const tsread::PidStream *a = ts.find(audiotest::kAudioPid);
    ASSERT_TRUE(v && a);
    uint64_t earliest = UINT64_MAX;
    for (size_t i = 0; i < 3 && i < v->pes.size(); ++i) earliest = std::min(earliest, v->pes[i].pts);
    EXPECT_EQ(a->pes.front().pts, ownStart ? 1728000 / 300u : earliest);
    EXPECT_EQ(a->ccErrors, 0);
    if (audiotest::haveFfprobe()) {
      EXPECT_EQ(audiotest::ffmpegErrors(audiotest::writeTemp("audio_with_video.ts", m.run.output)), "");
    }
  }
}

}  // namespace

namespace {

struct RetryHost {
  std::vector<uint8_t> output;
  std::vector<int> errors, warnings;
};
RetryHost *gRetryHost = nullptr;

// An input that runs dry halfway and resumes later: the stream waits, then starts again with a
// fresh timeline and loses nothing.
TEST(AudioRetry, ResumesAfterTheInputRanDry) {
  const std::vector<uint8_t> all = readFile(fixture("audio_48k.mp2"));
  const size_t half = 60 * 576;
  RetryHost host;
  gRetryHost = &host;
  initsdk(
      [](void *, int32_t) -> int32_t { return 0; },
      [](void *, const uint8_t *b, int32_t n, int32_t) {
        gRetryHost->output.insert(gRetryHost->output.end(), b, b + n);
      },
      [](void *, int32_t code, const char *, const char *, const char *) {
        gRetryHost->errors.push_back(code);
      },
      [](void *, int32_t code, const char *, const char *, int32_t) { gRetryHost->warnings.push_back(code); },
      plextest::memoryRead);

  AudioMux m(std::vector<uint8_t>(all.begin(), all.begin() + half));
  m.audio.RetryInterval = 9000;
  m.cfg.PassesPerCall = 200;
  // A data stream keeps the multiplex going while the audio waits.
  plextest::MemoryInput data;
  for (int i = 0; i < 3000; ++i) {
    uint8_t p[188] = {0x47, 0x00, 0x50, static_cast<uint8_t>(0x10 | (i & 15))};
    data.bytes.insert(data.bytes.end(), p, p + 188);
  }
  DataStreamRecord drec{};
  drec.StreamFlags = 0x50;
  drec.Rate = 300000;
  drec.InputHandle = &data;
  m.prog.ProgramDataStreams[0] = &drec;

  MuxContext *ctx = mux_init(&m.cfg);
  ASSERT_NE(ctx, nullptr);
  int calls = 0;
  bool resumed = false;
  while (mux(ctx) == 0.0) {
    ++calls;
    if (!resumed && calls == 10) {  // some 2000 packets: the first half is long sent
      m.input.bytes = all;
      resumed = true;
    }
    ASSERT_LT(calls, 100000);
  }
  gRetryHost = nullptr;
  ASSERT_TRUE(resumed);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(host.warnings.empty());
  tsread::TsFile ts = tsread::readCheckedStream(host.output);
  const tsread::PidStream &s = *ts.find(audiotest::kAudioPid);
  EXPECT_EQ(s.ccErrors, 0);
  ASSERT_EQ(s.es, all);
  // The second part starts a new PES whose time is later than the old timeline's end.
  size_t resume = 0;
  while (resume < s.pes.size() && s.pes[resume].esOffset < half) ++resume;
  ASSERT_LT(resume, s.pes.size());
  EXPECT_EQ(s.pes[resume].esOffset, half);
  EXPECT_GT(s.pes[resume].pts, s.pes[resume - 1].pts + 648000 / 300);
  for (size_t i = resume + 1; i < s.pes.size(); ++i)
    EXPECT_EQ(s.pes[i].pts, s.pes[resume].pts + (i - resume) * 2160);
}

}  // namespace

namespace {

// The duration outlasts the audio: warning 14 once the last data is packetised, and null packets fill
// the transport to its exact length.
TEST(AudioTerminated, ShortInputWarnsAndIsPaddedToL) {
  AudioMux m(readFile(fixture("audio_48k.ac3")));
  m.cfg.Terminate = 1;
  m.cfg.Duration.Seconds = 5;
  m.cfg.TransportRate = 2000000;
  m.go();
  ASSERT_TRUE(m.run.errors.empty()) << codes(m.run.errors);
  EXPECT_EQ(m.run.countWarnings(14), 1);
  for (const auto &w : m.run.warnings) {
    if (w.code == 14) {
      EXPECT_EQ(w.text, "Elementary Stream in PID 0x0044 may be too short.\n");
    }
  }
  const double end = 155 * 864000.0;  // 31 frames a second
  EXPECT_EQ(plextest::packetCount(m.run), static_cast<size_t>((end * 2000000 / 27000000.0 + 750.2) / 1504));
  EXPECT_EQ(m.audioStream().es, m.input.bytes);
}

}  // namespace
