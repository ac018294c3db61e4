// Terminated video: exactly L packets, the cut before an I or P picture, the field-parity edit of the
// last anchor shown, and the warnings of an input that ends too early.
#include "video/video_cut.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/mux_types.h"
#include "video_test_util.h"

namespace videotest {
namespace {

// Packet limits of the terminated runs at 6 Mbit/s, worked out by hand: the end time in bits plus
// 750.2, in whole 1504-bit packets.
//   1 s: 30 x 900900 (or 60 x 450450) = 27027000 ticks = 6006000 bits -> 6006750.2 / 1504 = 3993.85
//   5 s: 150 x 900900 = 135135000 ticks = 30030000 bits -> 30030750.2 / 1504 = 19967.25
//  10 s: 300 x 900900 = 270270000 ticks = 60060000 bits -> 60060750.2 / 1504 = 39934.01
constexpr size_t kOneSecondPackets = 3993;
constexpr size_t kFiveSecondPackets = 19967;
constexpr size_t kTenSecondPackets = 39934;

struct Terminated {
  VideoMux m;
  Terminated(std::vector<uint8_t> es, int seconds) : m(std::move(es)) {
    m.config.Terminate = 1;
    m.config.Duration.Seconds = seconds;
    m.config.TransportRate = 6000000;
  }
};

struct PictureCodingExtension {
  size_t flagsByte;  // position of the top_field_first / repeat_first_field byte
  int type;
};
// The picture coding extension of each picture, in order.
std::vector<PictureCodingExtension> extensions(const std::vector<uint8_t> &es) {
  std::vector<PictureCodingExtension> out;
  for (auto p : pictures(es)) {
    for (size_t i = p.position + 4; i + 8 < es.size(); ++i) {
      if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
        if (es[i + 3] == 0xB5 && (es[i + 4] >> 4) == 8) out.push_back({i + 7, p.type});
        break;
      }
    }
  }
  return out;
}

// The output ends just before a unit (sequence, GOP or picture header) of an I or P picture of the
// input, and is the input up to there except for at most the one edited flags byte.
void expectCleanCut(const std::vector<uint8_t> &in, const std::vector<uint8_t> &out, size_t *editedAt) {
  ASSERT_LT(out.size(), in.size());
  ASSERT_GT(out.size(), 0u);
  size_t differences = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (in[i] != out[i]) {
      ++differences;
      *editedAt = i;
    }
  }
  EXPECT_LE(differences, 1u);
  ASSERT_TRUE(in[out.size()] == 0 && in[out.size() + 1] == 0 && in[out.size() + 2] == 1);
  uint8_t value = in[out.size() + 3];
  ASSERT_TRUE(value == 0xB3 || value == 0xB8 || value == 0x00);
  for (auto p : pictures(in)) {
    if (p.position >= out.size()) {
      EXPECT_NE(p.type, 3) << "the cut must come before an anchor";
      break;
    }
  }
}

// Checks the edit: the last anchor in the output ends on a bottom field.
void expectFieldParityEdit(const std::vector<uint8_t> &in, const std::vector<uint8_t> &out) {
  size_t editedAt = SIZE_MAX;
  expectCleanCut(in, out, &editedAt);
  auto ext = extensions(in);
  const PictureCodingExtension *last = nullptr;
  for (const auto &e : ext)
    if (e.flagsByte < out.size() && e.type != 3) last = &e;
  ASSERT_NE(last, nullptr);
  const uint8_t before = in[last->flagsByte];
  const bool tff = before >> 7, rff = (before >> 1) & 1;
  uint8_t expected = before;
  if (tff && rff) expected = before & ~0x02;
  if (!tff && !rff && (in[last->flagsByte + 1] & 0x80)) expected = before | 0x02;
  EXPECT_EQ(out[last->flagsByte], expected);
  if (expected != before)
    EXPECT_EQ(editedAt, last->flagsByte);
  else
    EXPECT_EQ(editedAt, SIZE_MAX);
}

void expectDecodes(const std::string &name, const std::vector<uint8_t> &output) {
  if (!haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -i " + writeTemp(name + ".ts", output) + " -f null -"), "");
}

// Ten seconds of 29.97 Hz video at 6 Mbit/s: N' = 300 frames, end = 300 x 900900 ticks,
// L = truncate((270270000 x 6000000 / 27000000 + 750.2) / 1504).
TEST(VideoCut, TenSecondsGiveExactlyLPackets) {
  auto ten = fixtureBytes("video/video_10s_cbr.m2v");
  Terminated t(ten, 10);
  t.m.run_();
  for (const auto &e : t.m.run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
  for (const auto &w : t.m.run.warnings) ADD_FAILURE() << "warning " << w.code << ": " << w.text;
  EXPECT_EQ(plextest::packetCount(t.m.run), kTenSecondPackets);
  auto ts = t.m.read();
  const tsread::PidStream &v = *ts.find(kVideoPid);
  EXPECT_EQ(v.ccErrors, 0);
  expectFieldParityEdit(ten, v.es);
  // Nothing is decoded at or after the end time (10.01 s).
  for (const auto &p : v.pes) EXPECT_LT(p.decodeTime() * 300.0, 300 * 900900.0);
  auto clock = tsread::arrivalClock(ts, kVideoPid);
  auto check = tsread::checkDecoderBuffer(v, tsread::videoAccessUnits(v), clock, tsread::videoBufferBytes(v));
  EXPECT_TRUE(check.ok) << check.firstProblem;
  expectDecodes("cut10s", t.m.run.output);
}

TEST(VideoCut, FieldParityEdit) {
  // 720p: progressive frames without repeat (both flags clear) gain repeat_first_field; the pulldown
  // stream's last anchor gets whatever its flags call for.
  for (const char *name : {"video/video_720p_cbr.m2v", "video_pulldown.m2v"}) {
    auto in = fixtureBytes(name);
    Terminated t(in, 1);
    if (std::string(name) == "video_pulldown.m2v") t.m.video.StartFromBuffer = 1;
    t.m.run_();
    for (const auto &e : t.m.run.errors) ADD_FAILURE() << name << " fatal " << e.code << ": " << e.text;
    // A one-second stream needs more PCR stretch than 810 Hz (warning 12); nothing else may arise.
    for (const auto &w : t.m.run.warnings) {
      if (w.code != 12) ADD_FAILURE() << name << " warning " << w.code << ": " << w.text;
    }
    EXPECT_EQ(plextest::packetCount(t.m.run), kOneSecondPackets);
    auto ts = t.m.read();
    SCOPED_TRACE(name);
    expectFieldParityEdit(in, ts.find(kVideoPid)->es);
    expectDecodes("parity", t.m.run.output);
  }
}

// A hand-made stream terminated after one second: its input, the video output and where the cut edited
// a byte (SIZE_MAX: nowhere).
struct CutResult {
  std::vector<uint8_t> in, es;
  size_t editedAt = SIZE_MAX;
};
CutResult cutOneSecond(std::vector<uint8_t> in) {
  CutResult r;
  r.in = std::move(in);
  Terminated t(r.in, 1);
  t.m.run_();
  for (const auto &e : t.m.run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
  r.es = t.m.read().find(kVideoPid)->es;
  expectCleanCut(r.in, r.es, &r.editedAt);
  return r;
}

TEST(VideoCut, FieldParityEditSetsRepeatOnBothFlagsClear) {
  // A hand-made interlaced stream whose anchors all have top_field_first = 0, repeat_first_field = 0.
  SynthSequence seq;
  auto pics = ibbpPattern(120, 3000);
  for (auto &p : pics) p.topFieldFirst = false;
  const CutResult cut = cutOneSecond(synthStream(seq, pics));
  const auto &in = cut.in;
  const auto &es = cut.es;
  const size_t editedAt = cut.editedAt;
  ASSERT_NE(editedAt, SIZE_MAX);
  EXPECT_EQ(es[editedAt], in[editedAt] | 0x02);
  EXPECT_EQ(es[editedAt] >> 7, 0);
}

// repeat_first_field is allowed only on a progressive frame: an interlaced bottom-first anchor keeps its
// flags, so the output is the input up to the cut.
TEST(VideoCut, InterlacedBottomFirstFramesAreNotEdited) {
  SynthSequence seq;
  auto pics = ibbpPattern(120, 3000);
  for (auto &p : pics) {
    p.topFieldFirst = false;
    p.progressiveFrame = false;
  }
  EXPECT_EQ(cutOneSecond(synthStream(seq, pics)).editedAt, SIZE_MAX);
}

// Field pictures have top_field_first and repeat_first_field both 0 by rule: a last anchor coded as a
// field pair is left as it is, so the output is the input up to the cut, byte for byte.
TEST(VideoCut, FieldPicturesAreNotEdited) {
  SynthSequence seq;
  std::vector<SynthPicture> pics;
  for (SynthPicture frame : ibbpPattern(60, 1500)) {
    SynthPicture top = frame, bottom = frame;
    top.structure = 1;
    bottom.structure = 2;
    top.topFieldFirst = bottom.topFieldFirst = false;
    bottom.sequence = bottom.gop = false;
    if (frame.type == 1) bottom.type = 2;  // an I field and a P field make the I frame
    pics.push_back(top);
    pics.push_back(bottom);
  }
  const size_t editedAt = cutOneSecond(synthStream(seq, pics)).editedAt;
  EXPECT_EQ(editedAt, SIZE_MAX) << "byte " << editedAt << " changed";
}

// Rounding the first decoding time up to whole frame periods delays every picture against its
// vbv_delay; pictures that keep to their vbv_delay are not reported for it.
TEST(VideoCut, VbvDelayCheckFollowsTheRoundedStart) {
  for (const char *name : {"terminate/video_576i.m2v", "terminate/video_1080i.m2v"}) {
    SCOPED_TRACE(name);
    Terminated t(fixtureBytes(name), 1);
    t.m.config.TransportRate = 0;
    t.m.video.StreamFlags |= SF_CHECK_VBV_DELAY;
    t.m.run_();
    for (const auto &e : t.m.run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
    EXPECT_EQ(t.m.run.countWarnings(26), 0);
    EXPECT_EQ(t.m.run.countWarnings(0), 0);
  }
}

TEST(VideoCut, InputShorterThanTheDurationIsPaddedToL) {
  auto in = fixtureBytes("video/video_480i_cbr.m2v");  // 2 s
  Terminated t(in, 5);
  t.m.run_();
  EXPECT_TRUE(t.m.run.errors.empty());
  EXPECT_EQ(t.m.run.countWarnings(14), 1);
  for (const auto &w : t.m.run.warnings) EXPECT_TRUE(w.code == 14 || w.code == 15) << w.code;
  EXPECT_NE(t.m.run.warnings.at(0).header.find("pid = 0x0100"), std::string::npos);
  EXPECT_EQ(t.m.run.warnings.at(0).text, "Elementary Stream in PID 0x0100 may be too short.\n");
  EXPECT_EQ(plextest::packetCount(t.m.run), kFiveSecondPackets);
  auto ts = t.m.read();
  EXPECT_EQ(ts.find(kVideoPid)->es, in);  // all of it, nothing cut
}

TEST(VideoCut, PrerollDelaysTheStartByWholeFrames) {
  Terminated t(fixtureBytes("video/video_480i_cbr.m2v"), 1);
  t.m.config.PrerollFrames = 20;
  t.m.run_();
  EXPECT_TRUE(t.m.run.errors.empty());
  const tsread::PidStream vs = t.m.videoStream();
  auto v = &vs;
  // The first DTS is rounded up to 20 frame periods (the stream's own 0.5 s start is less).
  EXPECT_EQ(v->pes.at(0).dts * 300, 20u * 900900);
}

// The early-cut simulation: what the stream delivers before each queued picture is due, within the
// byte budget and the decoder buffer.
TEST(VideoCut, EarlyCutDeliverable) {
  struct Case {
    int32_t inBufSiz;
    int64_t budget;
    int64_t expected;
  };
  // 2 Mbit/s; pictures of 30000 bytes due 0.1 s and 0.2 s from now: 25000 bytes each time.
  const Case cases[] = {
      {100000, 1000000, 50000},  // the rate alone limits
      {10000, 1000000, 35000},   // the first delivery stops at the buffer size
      {100000, 20000, 20000},    // the budget ends after the first picture
      {100000, 25100, 25000},    // what is left (100 bytes) is too little to go on
  };
  for (const Case &c : cases) {
    plex::video::VideoState st;
    st.seq.bitRateLow = 5000;
    st.inBufSiz = c.inBufSiz;
    plex::ClockTime now = plex::clockFromTicks(27000000.0);
    st.decode.push({plex::clockFromTicks(27000000.0 + 2700000), 30000});
    st.decode.push({plex::clockFromTicks(27000000.0 + 5400000), 30000});
    EXPECT_EQ(plex::video::earlyCutDeliverable(st, now, c.budget), c.expected)
        << c.inBufSiz << " " << c.budget;
  }
}

}  // namespace
}  // namespace videotest
