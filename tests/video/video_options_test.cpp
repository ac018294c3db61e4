// Stream options: data alignment and zero-byte stuffing, splice packets, random access, PCR placement,
// PES grouping, I-picture blanking, the vbv_delay check, hold-back, header flags, refill threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "video_test_util.h"

namespace videotest {
namespace {

const char *const kCbr = "video/video_480i_cbr.m2v";

bool startsUnit(const std::vector<uint8_t> &b) {
  return b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 &&
         (b[3] == 0xB3 || b[3] == 0xB8 || b[3] == 0x00);
}

int countType(const std::vector<uint8_t> &es, int type) {
  auto p = pictures(es);
  return static_cast<int>(
      std::count_if(p.begin(), p.end(), [&](const PictureInfo &i) { return i.type == type; }));
}

std::set<size_t> pcrPackets(const tsread::PidStream &s) {
  std::set<size_t> out;
  for (const auto &p : s.pcrs) out.insert(p.packet);
  return out;
}

// Packets of the video PID, in file order.
std::vector<const uint8_t *> videoPackets(const std::vector<uint8_t> &ts) {
  std::vector<const uint8_t *> out;
  for (size_t i = 0; i + 188 <= ts.size(); i += 188)
    if (((ts[i + 1] & 0x1F) << 8 | ts[i + 2]) == kVideoPid) out.push_back(&ts[i]);
  return out;
}

TEST(VideoOptions, DataAlignmentStartsEveryPesInANewPacket) {
  auto m = VideoMux::fromFixture(kCbr);
  m.video.StreamFlags |= SF_DATA_ALIGNMENT;
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  for (const auto &w : m.run.warnings) ADD_FAILURE() << w.text;
  auto ts = m.read();
  const tsread::PidStream &v = *ts.find(kVideoPid);
  EXPECT_EQ(v.es, m.input.bytes);
  ASSERT_EQ(v.pes.size(), pictures(m.input.bytes).size());
  for (const auto &p : v.pes) {
    EXPECT_TRUE(startsUnit(p.payload));
    EXPECT_TRUE(p.flags & 0x04);  // data_alignment_indicator
  }
  auto clock = tsread::arrivalClock(ts, kVideoPid);
  auto check = tsread::checkDecoderBuffer(v, tsread::videoAccessUnits(v), clock, tsread::videoBufferBytes(v));
  EXPECT_TRUE(check.ok) << check.firstProblem;
  expectFfmpegDecodes("aligned", m.run.output);
}

// Units whose last packet would hold 183 bytes: a one-byte adaptation field, or with ZeroByteStuffing
// a 0x00 byte at the packet's end. The PCR travels on its own PID so that no PCR field interferes.
TEST(VideoOptions, ZeroByteStuffing) {
  SynthSequence seq;
  seq.lowDelay = true;  // PTS-only headers of 14 bytes: 170 bytes in a unit's first packet
  std::vector<SynthPicture> pics(40);
  pics[0].sequence = pics[0].gop = true;
  for (size_t i = 1; i < pics.size(); ++i) {
    pics[i].type = 2;
    pics[i].sliceBytes = 170 + 183 - 22;  // 22 bytes of headers: the unit ends 183 bytes into a packet
  }
  auto es = synthStream(seq, pics);
  for (int zero : {0, 1}) {
    VideoMux m(es);
    m.video.StreamFlags |= SF_DATA_ALIGNMENT;
    m.program.PIDWord = (m.program.PIDWord & ~PROG_PCR_PID_MASK) | 0x1FF;
    m.config.ZeroByteStuffing = zero;
    m.run_();
    EXPECT_TRUE(m.run.errors.empty());
    auto out = m.read().find(kVideoPid)->es;
    int oneByteFields = 0, zeroEnds = 0;
    for (const uint8_t *p : videoPackets(m.run.output)) {
      if ((p[3] & 0x20) && p[4] == 0) ++oneByteFields;
      if (!(p[3] & 0x20) && p[187] == 0 && !(p[1] & 0x40)) ++zeroEnds;
    }
    // Every P picture but the last, which ends the stream (padded by the end-of-stream rule).
    const int expected = static_cast<int>(pics.size()) - 2;
    if (zero) {
      EXPECT_EQ(oneByteFields, 1);
      EXPECT_GE(zeroEnds, expected);
      EXPECT_EQ(out.size(), es.size() + static_cast<size_t>(expected));  // one zero byte before each unit
    } else {
      EXPECT_EQ(oneByteFields, expected + 1);
      EXPECT_EQ(out, es);
    }
  }
}

TEST(VideoOptions, SpliceModes) {
  const auto in = fixtureBytes(kCbr);
  const int iPictures = countType(in, 1);
  ASSERT_GE(iPictures, 3);
  for (uint32_t mode : {1u, 2u}) {
    VideoMux m(in);
    m.video.StreamFlags |= SF_DATA_ALIGNMENT | (mode << SF_SPLICE_MODE_SHIFT);
    m.run_();
    EXPECT_TRUE(m.run.errors.empty());
    auto ts = m.read();
    const tsread::PidStream &v = *ts.find(kVideoPid);
    EXPECT_EQ(v.spliceCountdowns, iPictures) << "mode " << mode;
    EXPECT_EQ(v.ccErrors, 0);
    int checked = 0;
    for (const uint8_t *p : videoPackets(m.run.output)) {
      if (!((p[3] & 0x20) && p[4] > 0 && (p[5] & 0x04))) continue;
      // 182 bytes of adaptation field, splice_countdown 0, then the single payload byte 0x00.
      EXPECT_EQ(p[4], 182);
      EXPECT_EQ(p[(p[5] & 0x10) ? 12 : 6], 0);
      EXPECT_EQ(p[187], 0);
      EXPECT_TRUE(p[3] & 0x10);
      ++checked;
    }
    EXPECT_EQ(checked, iPictures);
    // The next PES after a splice packet starts an I picture (mode 1) or the picture after one.
    auto pics = pictures(in);
    size_t spliced = 0;
    for (size_t i = 0; i < v.pes.size(); ++i) {
      bool wanted = mode == 1 ? pics[i].type == 1 : (i > 0 && pics[i - 1].type == 1);
      if (!wanted) continue;
      ++spliced;
      const uint8_t *before = &m.run.output[(v.pes[i].firstPacket - 1) * 188];
      bool sawSplice = false;
      for (size_t k = v.pes[i].firstPacket; k-- > 0;) {
        const uint8_t *p = &m.run.output[k * 188];
        if (((p[1] & 0x1F) << 8 | p[2]) != kVideoPid) continue;
        sawSplice = (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x04);
        break;
      }
      (void)before;
      EXPECT_TRUE(sawSplice) << "PES " << i;
    }
    EXPECT_EQ(spliced, static_cast<size_t>(iPictures));
    expectFfmpegDecodes("splice" + std::to_string(mode), m.run.output);
  }
}

TEST(VideoOptions, RandomAccessOnIPicturesWithSequenceHeader) {
  auto m = VideoMux::fromFixture(kCbr);
  m.video.StreamFlags |= SF_DATA_ALIGNMENT | SF_RANDOM_ACCESS;
  m.run_();
  const tsread::PidStream vs = m.videoStream();
  auto v = &vs;
  int marked = 0;
  for (const auto &p : v->pes) {
    bool iWithSequence = p.payload.size() > 4 && p.payload[3] == 0xB3;
    EXPECT_EQ(p.randomAccess, iWithSequence);
    marked += p.randomAccess;
  }
  EXPECT_EQ(marked, countType(m.input.bytes, 1));
}

TEST(VideoOptions, PcrOnPesStartAndAtGop) {
  {
    auto m = VideoMux::fromFixture(kCbr);
    m.program.FlagsWord |= PROG_PCR_ON_PES_START;
    m.run_();
    EXPECT_TRUE(m.run.errors.empty());
    auto ts = m.read();
    const tsread::PidStream &v = *ts.find(kVideoPid);
    auto withPcr = pcrPackets(v);
    for (const auto &p : v.pes)
      EXPECT_TRUE(withPcr.count(p.firstPacket)) << "PES at packet " << p.firstPacket;
    EXPECT_EQ(v.ccErrors, 0);
  }
  {
    auto m = VideoMux::fromFixture(kCbr);
    m.video.StreamFlags |= SF_PCR_AT_GOP;
    m.run_();
    auto ts = m.read();
    const tsread::PidStream &v = *ts.find(kVideoPid);
    auto withPcr = pcrPackets(v);
    int gops = 0;
    for (const auto &p : v.pes) {
      // The unit that starts in this PES: its headers up to the picture start code.
      const auto &b = p.payload;
      bool gop = false;
      for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] || b[i + 1] || b[i + 2] != 1) continue;
        if (b[i + 3] == 0xB8) gop = true;
        if (b[i + 3] == 0x00) break;
      }
      if (!gop) continue;
      ++gops;
      EXPECT_TRUE(withPcr.count(p.firstPacket));
    }
    EXPECT_EQ(gops, countType(m.input.bytes, 1));
  }
}

TEST(VideoOptions, UnitsPerPesAndPesPerTimestamp) {
  auto single = VideoMux::fromFixture(kCbr);
  single.run_();
  auto one = single.read().find(kVideoPid)->pes;
  {
    auto m = VideoMux::fromFixture(kCbr);
    m.video.UnitsPerPES = 3;
    m.run_();
    EXPECT_TRUE(m.run.errors.empty());
    const tsread::PidStream vs = m.videoStream();
    auto v = &vs;
    EXPECT_EQ(v->es, m.input.bytes);
    expectFfmpegDecodes("units3", m.run.output);
    ASSERT_EQ(v->pes.size(), (one.size() + 2) / 3);
    for (size_t i = 0; i < v->pes.size(); ++i) {
      EXPECT_EQ(v->pes[i].pts, one[3 * i].pts) << i;
      EXPECT_EQ(v->pes[i].decodeTime(), one[3 * i].decodeTime()) << i;
    }
  }
  {
    auto m = VideoMux::fromFixture(kCbr);
    m.video.PESPerTimestamp = 2;
    m.run_();
    const tsread::PidStream vs = m.videoStream();
    auto v = &vs;
    ASSERT_EQ(v->pes.size(), one.size());
    for (size_t i = 0; i < v->pes.size(); ++i) {
      EXPECT_EQ(v->pes[i].hasPts, i % 2 == 0) << i;
      if (v->pes[i].hasPts) {
        EXPECT_EQ(v->pes[i].pts, one[i].pts);
      }
    }
  }
}

TEST(VideoOptions, IPictureBlanking) {
  auto m = VideoMux::fromFixture(kCbr);
  m.video.StreamFlags |= SF_I_PICTURE_BLANKING;
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  auto ts = m.read();
  const tsread::PidStream &v = *ts.find(kVideoPid);
  EXPECT_EQ(v.ccErrors, 0);
  EXPECT_EQ(countType(v.es, 1), 0);  // no I picture survives
  EXPECT_EQ(countType(v.es, 2), countType(m.input.bytes, 2));
  EXPECT_EQ(countType(v.es, 3), countType(m.input.bytes, 3));
  EXPECT_LT(v.es.size(), m.input.bytes.size());
}

// Blanked packets carry nothing of the next picture: every PES header of the stream goes out, also
// one written in a packet whose payload is still the blanked picture's.
TEST(VideoOptions, IPictureBlankingKeepsEveryPesHeader) {
  for (const char *name : {kCbr, "terminate/video_1080i.m2v", "terminate/video_576i.m2v"}) {
    SCOPED_TRACE(name);
    auto plain = VideoMux::fromFixture(name);
    plain.run_();
    auto blanked = VideoMux::fromFixture(name);
    blanked.video.StreamFlags |= SF_I_PICTURE_BLANKING;
    blanked.run_();
    EXPECT_TRUE(blanked.run.errors.empty());
    const tsread::PidStream p = plain.videoStream(), b = blanked.videoStream();
    EXPECT_EQ(b.ccErrors, 0);
    ASSERT_EQ(b.pes.size(), p.pes.size());
    for (size_t i = 0; i < p.pes.size(); ++i) {
      EXPECT_EQ(b.pes[i].pts, p.pes[i].pts) << i;
      EXPECT_EQ(b.pes[i].dts, p.pes[i].dts) << i;
    }
    EXPECT_EQ(countType(b.es, 1), 0);
    EXPECT_EQ(countType(b.es, 2), countType(plain.input.bytes, 2));
    EXPECT_EQ(countType(b.es, 3), countType(plain.input.bytes, 3));
  }
}

TEST(VideoOptions, CheckVbvDelay) {
  // Sent on time, the pictures match their vbv_delay: nothing to report.
  auto m = VideoMux::fromFixture(kCbr);
  m.video.StreamFlags |= SF_CHECK_VBV_DELAY;
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  EXPECT_EQ(m.run.countWarnings(26), 0);
  EXPECT_EQ(m.run.countWarnings(0), 0);
  // Decoded 0.1 s later than their vbv_delay says, they arrive too early: held, then reported.
  auto late = VideoMux::fromFixture(kCbr);
  late.video.StreamFlags |= SF_CHECK_VBV_DELAY;
  late.video.StartOffset = 9000;
  late.run_();
  EXPECT_TRUE(late.run.errors.empty());
  EXPECT_GT(late.run.countWarnings(26), 0);
  EXPECT_EQ(late.run.warnings.at(0).text, "Picture vbv_delay fields don't match stream rate\n");
}

TEST(VideoOptions, HoldBackDelaysTheFirstPacket) {
  auto m = VideoMux::fromFixture(kCbr);
  m.video.StartOffset = 45000;  // first DTS 1 s: more than the buffer needs (0.67 s + 0.1 s)
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  for (const auto &w : m.run.warnings) ADD_FAILURE() << w.text;
  auto ts = m.read();
  const tsread::PidStream &v = *ts.find(kVideoPid);
  auto clock = tsread::arrivalClock(ts, kVideoPid);
  const double inBufSiz = 62 * 2048 - 184;  // the record's Rate was 0 when it was computed
  const double holdBack = (44983 + 45000) * 300.0 - (inBufSiz * 8 * 27000000 / 1500000 + 2700000);
  size_t firstPayload = v.esPackets.front().first;
  EXPECT_GE(clock.packetEnd(firstPayload), holdBack);
  EXPECT_LT(clock.packetEnd(firstPayload), holdBack + 20 * clock.ticksPerPacket);
}

TEST(VideoOptions, HeaderFlagsAndReadThreshold) {
  auto m = VideoMux::fromFixture(kCbr);
  m.video.StreamFlags |=
      SF_PES_PRIORITY | SF_COPYRIGHT | SF_ORIGINAL_OR_COPY | SF_TRANSPORT_PRIORITY | SF_DISCONTINUITY;
  m.video.StreamId = 0xE3;
  m.config.ReadThreshold = 5;
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  auto ts = m.read();
  const tsread::PidStream &v = *ts.find(kVideoPid);
  EXPECT_EQ(v.es, m.input.bytes);
  EXPECT_EQ(static_cast<size_t>(v.transportPriorityPackets), v.packets);
  for (const auto &p : v.pes) {
    EXPECT_EQ(p.flags, 0x80 | 0x08 | 0x02 | 0x01);
    EXPECT_EQ(p.streamId, 0xE3);
  }
  const uint8_t *first = videoPackets(m.run.output).front();
  EXPECT_TRUE((first[3] & 0x20) && (first[5] & 0x80));  // discontinuity_indicator on the first packet
  EXPECT_LT(m.input.readCalls, static_cast<int>(v.packets));
}

}  // namespace
}  // namespace videotest
