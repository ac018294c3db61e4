// Real streams through the whole multiplexer: timestamps of every picture (read back with our reader
// and with ffprobe), continuity, PCR spacing, the decoder buffer, and FFmpeg's decoder's verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "video_test_util.h"

namespace videotest {
namespace {

constexpr int64_t kP2997 = 3003;  // frame period at 29.97 Hz in 90 kHz units

// Pulldown flags of each picture in decoding order (MPEG-2 picture coding extension).
struct PictureFlags {
  int type;
  bool tff, rff;
};
std::vector<PictureFlags> pictureFlags(const std::vector<uint8_t> &es) {
  std::vector<PictureFlags> out;
  for (auto p : pictures(es)) {
    PictureFlags f{p.type, false, false};
    for (size_t i = p.position + 4; i + 8 < es.size(); ++i) {
      if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
        if (es[i + 3] == 0xB5 && (es[i + 4] >> 4) == 8) {
          f.tff = es[i + 7] >> 7;
          f.rff = (es[i + 7] >> 1) & 1;
        }
        break;
      }
    }
    out.push_back(f);
  }
  return out;
}

void expectCleanTransport(const tsread::TsFile &ts) {
  EXPECT_EQ(ts.syncErrors, 0);
  for (const auto &[pid, s] : ts.pids) EXPECT_EQ(s.ccErrors, 0) << "PID " << pid;
  const tsread::PidStream *v = ts.find(kVideoPid);
  ASSERT_NE(v, nullptr);
  ASSERT_GE(v->pcrs.size(), 2u);
  EXPECT_TRUE(v->pcrs[0].discontinuity);
  // A PCR goes out in the stream's first slot once it is due: at most a few of its packet
  // intervals after 40 ms.
  for (size_t i = 1; i < v->pcrs.size(); ++i) {
    double gap = v->pcrs[i].ticks() - v->pcrs[i - 1].ticks();
    EXPECT_LE(gap, 45 * 27000.0) << "PCR " << i;
  }
  double mean = (v->pcrs.back().ticks() - v->pcrs.front().ticks()) / static_cast<double>(v->pcrs.size() - 1);
  EXPECT_NEAR(mean, 40 * 27000.0, 2 * 27000.0);
}

void expectDecoderModelHolds(const tsread::TsFile &ts) {
  const tsread::PidStream *v = ts.find(kVideoPid);
  ASSERT_NE(v, nullptr);
  auto clock = tsread::arrivalClock(ts, kVideoPid);
  ASSERT_TRUE(clock.valid);
  auto units = tsread::videoAccessUnits(*v);
  auto check = tsread::checkDecoderBuffer(*v, units, clock, tsread::videoBufferBytes(*v));
  EXPECT_TRUE(check.ok) << check.firstProblem << "; late " << check.lateUnits << ", overflow packets "
                        << check.overflowPackets;
  EXPECT_EQ(check.untimedUnits, 0u);
}

void expectNoMessages(const plextest::MuxRun &run) {
  for (const auto &e : run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
  for (const auto &w : run.warnings) ADD_FAILURE() << "warning " << w.code << ": " << w.text;
}

// FFmpeg's view of the output: the decoder prints nothing, and ffprobe's packets carry our timestamps.
void expectPeersAgree(const std::string &name, const std::vector<uint8_t> &output,
                      const std::vector<tsread::PesPacket> &pes) {
  if (!haveTool("ffprobe") || !haveTool("ffmpeg")) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  std::string path = writeTemp(name + ".ts", output);
  EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -i " + path + " -f null -"), "");
  std::istringstream probe(
      runCommand("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 " + path));
  std::vector<std::pair<int64_t, int64_t>> theirs, ours;
  std::string line;
  while (std::getline(probe, line)) {
    int64_t pts = 0, dts = 0;
    if (std::sscanf(line.c_str(), "%ld,%ld", &pts, &dts) == 2) theirs.emplace_back(pts, dts);
  }
  for (const auto &p : pes) ours.emplace_back(p.pts, p.decodeTime());
  EXPECT_EQ(theirs, ours);
}

// The DTS/PTS rules on a reordered stream read back from the output, picture by picture.
void expectReorderedTimestamps(const tsread::PidStream &v, const std::vector<PictureFlags> &flags,
                               bool interlaced, int64_t period90k2 /* twice the frame period, 90 kHz */) {
  ASSERT_EQ(v.pes.size(), flags.size());
  int lastAnchor = -1;
  for (size_t i = 0; i < v.pes.size(); ++i) {
    const auto &p = v.pes[i];
    ASSERT_TRUE(p.hasPts) << i;
    ASSERT_TRUE(p.ptsMarkersOk) << i;
    const bool b = flags[i].type == 3;
    EXPECT_EQ(p.hasDts, !b) << "picture " << i;  // B pictures: PTS only
    if (i > 0) {
      // The step after a picture: its own repeat for B, the previous anchor's for I and P.
      const PictureFlags &prev = flags[i - 1];
      bool rff = prev.type == 3 ? prev.rff : (lastAnchor >= 0 && flags[static_cast<size_t>(lastAnchor)].rff);
      int64_t twice = rff ? (interlaced ? 3 * period90k2 / 2 : 2 * period90k2) : period90k2;
      if (rff && !interlaced && (prev.type == 3 ? prev.tff : flags[static_cast<size_t>(lastAnchor)].tff))
        twice = 3 * period90k2;
      EXPECT_NEAR(static_cast<double>(p.decodeTime() - v.pes[i - 1].decodeTime()), twice / 2.0, 1.0) << i;
      if (prev.type != 3) lastAnchor = static_cast<int>(i - 1);
    }
  }
  // Every anchor is shown when the next anchor is decoded.
  for (size_t i = 0; i < v.pes.size(); ++i) {
    if (flags[i].type == 3) continue;
    for (size_t j = i + 1; j < v.pes.size(); ++j) {
      if (flags[j].type == 3) continue;
      EXPECT_EQ(v.pes[i].pts, v.pes[j].dts) << "anchor " << i;
      break;
    }
  }
}

// Runs the multiplex as configured: no message, a clean transport stream, and the elementary stream
// given back unchanged.
tsread::TsFile cleanRun(VideoMux &m) {
  m.run_();
  expectNoMessages(m.run);
  tsread::TsFile ts = m.read();
  expectCleanTransport(ts);
  const tsread::PidStream *v = ts.find(kVideoPid);
  EXPECT_TRUE(v && v->es == m.input.bytes);
  return ts;
}

TEST(VideoMux, Interlaced480iWithBPictures) {
  auto m = VideoMux::fromFixture("video/video_480i_cbr.m2v");
  // at the automatic rate a constant-rate input never underflows
  auto ts = cleanRun(m);
  const tsread::PidStream &v = *ts.find(kVideoPid);
  auto flags = pictureFlags(m.input.bytes);
  expectReorderedTimestamps(v, flags, true, 2 * kP2997);
  for (size_t i = 1; i < v.pes.size(); ++i)
    EXPECT_EQ(v.pes[i].decodeTime() - v.pes[i - 1].decodeTime(), kP2997);
  // The first picture is decoded at its vbv_delay (StartTime 0, no delays).
  EXPECT_EQ(v.pes[0].dts, 44983u);
  EXPECT_EQ(m.video.StreamType, 2);
  EXPECT_EQ(m.video.Rate, 1500000);
  expectDecoderModelHolds(ts);
  expectPeersAgree("480i", m.run.output, v.pes);
}

TEST(VideoMux, Progressive720pGrowsTheRing) {
  auto m = VideoMux::fromFixture("video/video_720p_cbr.m2v");  // main profile, high-1440 level
  auto ts = cleanRun(m);
  const tsread::PidStream &v = *ts.find(kVideoPid);
  // 59.94 Hz: 450450 ticks a picture; timestamps are the tick count / 300, truncated.
  const double first = v.pes[0].dts * 300.0;
  for (size_t i = 0; i < v.pes.size(); ++i)
    EXPECT_EQ(v.pes[i].decodeTime(), static_cast<uint64_t>((first + static_cast<double>(i) * 450450) / 300))
        << i;
  expectReorderedTimestamps(v, pictureFlags(m.input.bytes), false, 3003);
  expectDecoderModelHolds(ts);
  expectPeersAgree("720p", m.run.output, v.pes);
}

TEST(VideoMux, Mpeg1) {
  auto m = VideoMux::fromFixture("video_mpeg1.m1v");
  auto ts = cleanRun(m);
  const tsread::PidStream &v = *ts.find(kVideoPid);
  EXPECT_EQ(m.video.StreamType, 1);
  EXPECT_EQ(v.pes[0].dts, 27626u);  // the first picture's vbv_delay
  std::vector<PictureFlags> flags;
  for (auto p : pictures(m.input.bytes)) flags.push_back({p.type, true, false});
  expectReorderedTimestamps(v, flags, false, 2 * kP2997);
  expectDecoderModelHolds(ts);
  expectPeersAgree("mpeg1", m.run.output, v.pes);
}

TEST(VideoMux, PulldownSteps) {
  auto m = VideoMux::fromFixture("video_pulldown.m2v");
  m.video.StartFromBuffer = 1;  // the stream's vbv_delay fields are unset (0xFFFF)
  auto ts = cleanRun(m);
  const tsread::PidStream &v = *ts.find(kVideoPid);
  auto flags = pictureFlags(m.input.bytes);
  int repeats = 0;
  for (auto f : flags) repeats += f.rff;
  ASSERT_GT(repeats, 10);
  expectReorderedTimestamps(v, flags, true, 2 * kP2997);
  // 48 film frames take 60 frame periods of 29.97 Hz.
  EXPECT_NEAR(static_cast<double>(v.pes.back().pts - v.pes.front().dts), 59 * kP2997, 2 * kP2997);
  expectDecoderModelHolds(ts);
  expectPeersAgree("pulldown", m.run.output, v.pes);
}

// Streams without vbv_delay values (0xFFFF) start from the buffer size instead. The 720p stream
// needs 1.08 s of preload at its own 2 Mbit/s, more than the one second a picture may be sent ahead
// of its presentation, so it is carried at 2.5 Mbit/s (the record's Rate).
TEST(VideoMux, StartFromBufferForStreamsWithoutVbvDelay) {
  struct Case {
    const char *name;
    double rate;
  };
  for (Case c : {Case{"video_480i.m2v", 0}, Case{"video_720p.m2v", 2500000}}) {
    auto m = VideoMux::fromFixture(c.name);
    m.video.StartFromBuffer = 1;
    m.video.Rate = c.rate;
    m.run_();
    expectNoMessages(m.run);
    auto ts = m.read();
    expectCleanTransport(ts);
    EXPECT_EQ(ts.find(kVideoPid)->es, m.input.bytes) << c.name;
    expectDecoderModelHolds(ts);
  }
}

// Carried below its own rate the stream cannot keep up: the model reports the underflow (warning 0)
// and the check of the output sees pictures arrive after their decoding time.
TEST(VideoMux, TooLowARateUnderflows) {
  auto m = VideoMux::fromFixture("video/video_480i_cbr.m2v");
  m.video.Rate = 1000000;
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  ASSERT_GT(m.run.countWarnings(0), 0);
  EXPECT_EQ(m.run.warnings[0].text.rfind("Video decoder underflow by ", 0), 0u);
  EXPECT_NE(m.run.warnings[0].header.find("pid = 0x0100"), std::string::npos);
  auto ts = m.read();
  const tsread::PidStream &v = *ts.find(kVideoPid);
  EXPECT_EQ(v.es, m.input.bytes);
  auto check = tsread::checkDecoderBuffer(v, tsread::videoAccessUnits(v), tsread::arrivalClock(ts, kVideoPid),
                                          tsread::videoBufferBytes(v));
  EXPECT_GT(check.lateUnits, 0u);
}

TEST(VideoMux, StartTimeAndDelaysShiftTheTimestamps) {
  auto base = VideoMux::fromFixture("video/video_480i_cbr.m2v");
  base.run_();
  auto m = VideoMux::fromFixture("video/video_480i_cbr.m2v");
  m.config.StartTime = 27000000.0 * 3600;  // one hour
  m.config.TransportDelay = 900;
  m.video.StreamDelay = 450;
  m.video.StartOffset = 300;
  m.run_();
  for (const auto &w : m.run.warnings) EXPECT_EQ(w.code, 10) << w.text;  // the delayed stream carries the PCR
  auto a = tsread::readTransportStream(base.run.output).find(kVideoPid)->pes;
  auto b = tsread::readTransportStream(m.run.output).find(kVideoPid)->pes;
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(b[i].pts - a[i].pts, 90000u * 3600 + 900 + 450 + 300) << i;
    EXPECT_EQ(b[i].decodeTime() - a[i].decodeTime(), 90000u * 3600 + 900 + 450 + 300) << i;
  }
}

}  // namespace
}  // namespace videotest
