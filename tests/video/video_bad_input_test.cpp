// Bad input ends with the numbered fatal error or a sound end: never a crash, a hang or a read out of
// bounds. Fixtures are patched in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "video_test_util.h"

namespace videotest {
namespace {

size_t findCode(const std::vector<uint8_t> &es, uint8_t value, size_t from = 0) {
  for (size_t i = from; i + 3 < es.size(); ++i)
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == value) return i;
  return SIZE_MAX;
}

// Sets picture_coding_type of the n-th picture.
std::vector<uint8_t> withPictureType(std::vector<uint8_t> es, size_t n, int type) {
  auto p = pictures(es).at(n).position;
  es[p + 5] = static_cast<uint8_t>((es[p + 5] & ~0x38) | (type << 3));
  return es;
}

std::vector<uint8_t> withFrameRateCode(std::vector<uint8_t> es, size_t nthSequenceHeader, int code) {
  size_t at = 0;
  for (size_t k = 0;; ++k, at += 4) {
    at = findCode(es, 0xB3, at);
    if (k == nthSequenceHeader) break;
  }
  es[at + 7] = static_cast<uint8_t>((es[at + 7] & 0xF0) | code);
  return es;
}

std::vector<uint8_t> truncated(const char *name, size_t n) {
  auto es = fixtureBytes(name);
  es.resize(std::min(n, es.size()));
  return es;
}

struct BadCase {
  const char *name;
  std::function<std::vector<uint8_t>()> bytes;
  int fatal;  // expected fatal code, -1 for none
  std::function<void(VideoMux &)> setUp = nullptr;
};

// The fatal error the case expects, or every byte of the input sent.
void expectEnd(const BadCase &c, const VideoMux &m) {
  if (c.fatal < 0) {
    for (const auto &e : m.run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
    auto ts = m.read();
    const tsread::PidStream *v = ts.find(kVideoPid);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->es == m.input.bytes);  // every byte goes out, in order
    EXPECT_EQ(v->ccErrors, 0);
  } else {
    ASSERT_EQ(m.run.errors.size(), 1u);
    EXPECT_EQ(m.run.errors[0].code, c.fatal) << m.run.errors[0].text;
    EXPECT_NE(m.run.errors[0].header.find("PID = 0x0100"), std::string::npos) << m.run.errors[0].header;
    EXPECT_TRUE(m.run.initReturnedNull || m.run.result != 0.0);
  }
}

TEST(VideoBadInput, EndsWithTheNumberedFatalOrCleanly) {
  const auto i480 = [] { return fixtureBytes("video/video_480i_cbr.m2v"); };
  const auto mpeg1 = [] { return fixtureBytes("video_mpeg1.m1v"); };
  std::mt19937 rng(3);
  std::vector<uint8_t> garbage(100000);
  for (auto &b : garbage) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> moreThanTheRing(300000);
  for (auto &b : moreThanTheRing) b = static_cast<uint8_t>(rng());
  const BadCase cases[] = {
      {"empty", [] { return std::vector<uint8_t>{}; }, 23},
      {"garbage", [&] { return garbage; }, 23},
      {"garbage beyond the ring's size", [&] { return moreThanTheRing; }, 23},
      {"one byte", [] { return std::vector<uint8_t>{0x00}; }, 23},
      {"sequence header only", [] { return truncated("video/video_480i_cbr.m2v", 22); }, 23},
      {"cut inside the first picture header",
       [] {
         auto es = fixtureBytes("video/video_480i_cbr.m2v");
         es.resize(pictures(es).at(0).position + 6);
         return es;
       },
       23},
      {"only the first picture's headers", [] { return truncated("video/video_480i_cbr.m2v", 60); }, -1},
      {"truncated after the first picture's extensions",
       [] { return truncated("video/video_480i_cbr.m2v", 100); }, -1},
      {"truncated in the first picture", [] { return truncated("video/video_480i_cbr.m2v", 20000); }, -1},
      {"truncated mid-stream", [] { return truncated("video/video_480i_cbr.m2v", 300001); }, -1},
      {"truncated in a header",
       [] {
         auto es = fixtureBytes("video/video_480i_cbr.m2v");
         es.resize(pictures(es).at(30).position + 6);
         return es;
       },
       -1},
      {"lone trailing byte",
       [&] {
         auto es = i480();
         es.push_back(0x00);
         return es;
       },
       -1},
      {"trailing start-code prefix",
       [&] {
         auto es = i480();
         es.insert(es.end(), {0x00, 0x00, 0x01});
         return es;
       },
       -1},
      {"frame rate code 0", [&] { return withFrameRateCode(i480(), 0, 0); }, 59},
      {"frame rate code 9", [&] { return withFrameRateCode(i480(), 0, 9); }, 59},
      {"frame rate code 15 in a later sequence header", [&] { return withFrameRateCode(i480(), 3, 15); }, 59},
      {"picture type 4 in MPEG-2", [&] { return withPictureType(i480(), 1, 4); }, 58},
      {"picture type 4 late in MPEG-2", [&] { return withPictureType(i480(), 55, 4); }, 58},
      {"picture type 0", [&] { return withPictureType(i480(), 40, 0); }, 58},
      {"picture type 5", [&] { return withPictureType(i480(), 2, 5); }, 58},
      {"MPEG-1 turning into MPEG-2",
       [&] {
         auto es = mpeg1();  // twice over, so that the first ring holds MPEG-1 only
         auto again = mpeg1();
         es.insert(es.end(), again.begin(), again.end());
         auto more = i480();
         es.insert(es.end(), more.begin(), more.end());
         return es;
       },
       57},
      {"picture larger than the decoder buffer", i480, 55, [](VideoMux &m) { m.video.InBufSiz = 20000; }},
      {"MPEG-1 pictures inside an MPEG-2 stream form one oversized unit",
       [&] {
         auto es = mpeg1();
         auto more = i480();
         es.insert(es.end(), more.begin(), more.end());
         return es;
       },
       55},
  };
  // A host that hands the input over 7 bytes at a time meets the same end, byte for byte.
  for (const BadCase &c : cases) {
    std::vector<uint8_t> wholeReadOutput;
    for (size_t chunk : {0u, 7u}) {
      SCOPED_TRACE(std::string(c.name) + (chunk ? ", 7 bytes a read" : ""));
      VideoMux m(c.bytes());
      m.input.maxChunk = chunk;
      if (c.setUp) c.setUp(m);
      m.run_();
      if (chunk == 0) wholeReadOutput = m.run.output;
      EXPECT_TRUE(m.run.output == wholeReadOutput);
      expectEnd(c, m);
    }
  }
}

TEST(VideoBadInput, MessageTexts) {
  VideoMux m(withFrameRateCode(fixtureBytes("video/video_480i_cbr.m2v"), 0, 0));
  m.run_();
  ASSERT_EQ(m.run.errors.size(), 1u);
  EXPECT_EQ(m.run.errors[0].text, "Illegal Video frame rate code seen; aborting\n");
  EXPECT_TRUE(m.run.initReturnedNull);
  VideoMux late(withPictureType(fixtureBytes("video/video_480i_cbr.m2v"), 55, 4));
  late.run_();
  ASSERT_EQ(late.run.errors.size(), 1u);
  EXPECT_EQ(late.run.errors[0].text, "Illegal Video frame type seen; aborting\n");
  EXPECT_FALSE(late.run.initReturnedNull);  // raised while multiplexing
}

// In MPEG-1 a D picture (type 4) counts as an I picture.
TEST(VideoBadInput, Mpeg1DPictureIsAnIPicture) {
  auto es = fixtureBytes("video_mpeg1.m1v");
  auto pics = pictures(es);
  std::vector<size_t> is;
  for (size_t i = 0; i < pics.size(); ++i)
    if (pics[i].type == 1) is.push_back(i);
  ASSERT_GT(is.size(), 2u);
  for (size_t i : is) es = withPictureType(es, i, 4);
  VideoMux m(es);
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  const tsread::PidStream vs = m.videoStream();
  auto v = &vs;
  ASSERT_EQ(v->pes.size(), pics.size());
  for (size_t i : is) {
    EXPECT_TRUE(v->pes[i].hasDts);  // reordered like an anchor
    EXPECT_GT(v->pes[i].pts, v->pes[i].dts);
  }
}

TEST(VideoBadInput, BPictureInLowDelaySequenceWarns) {
  SynthSequence seq;
  seq.lowDelay = true;
  std::vector<SynthPicture> pics(30);
  pics[0].sequence = pics[0].gop = true;
  for (size_t i = 1; i < pics.size(); ++i) pics[i].type = 2;
  pics[10].type = 3;
  VideoMux m(synthStream(seq, pics));
  m.run_();
  EXPECT_TRUE(m.run.errors.empty());
  EXPECT_EQ(m.run.countWarnings(20), 1);
  // Low delay: every picture is decoded when it is shown, so no DTS fields.
  const tsread::PidStream v = m.videoStream();
  for (const auto &p : v.pes) EXPECT_FALSE(p.hasDts);
}

// Tiny field pictures at 60 Hz sent a second ahead fill the decode queue past its limit.
TEST(VideoBadInput, DecodeQueueLimit) {
  SynthSequence seq;
  seq.frameRateCode = 8;
  std::vector<SynthPicture> pics(2000);
  for (size_t i = 0; i < pics.size(); ++i) {
    pics[i].type = i == 0 ? 1 : 2;
    pics[i].structure = (i % 2) ? 2 : 1;
    pics[i].sliceBytes = 1;
  }
  pics[0].sequence = pics[0].gop = true;
  VideoMux m(synthStream(seq, pics));
  m.run_();
  ASSERT_EQ(m.run.errors.size(), 1u);
  EXPECT_EQ(m.run.errors[0].code, 20);
  EXPECT_EQ(m.run.errors[0].text, "Video decoder delay too long at 130 pictures.\n");
}

}  // namespace
}  // namespace videotest

namespace videotest {
namespace {

// A sequence header whose bit_rate is 0 (and no Rate in the record) leaves nothing to pace the
// stream by but its PES overhead: the stream still goes out whole, with no undefined
// conversion on the way (clang's sanitizer reports those), also with StartFromBuffer and terminated.
TEST(VideoBadInput, ZeroBitRateEndsSoundly) {
  SynthSequence seq;
  seq.bitRate400 = 0;
  auto es = synthStream(seq, ibbpPattern(30, 800));
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    VideoMux m(es);
    if (variant == 1) m.video.StartFromBuffer = 1;
    if (variant == 2) {
      m.config.Terminate = 1;
      m.config.Duration.Seconds = 1;
      m.config.TransportRate = 2000000;
    }
    m.run_();
    for (const auto &e : m.run.errors) ADD_FAILURE() << "fatal " << e.code << ": " << e.text;
    const tsread::PidStream v = m.videoStream();
    if (variant < 2) {
      EXPECT_EQ(v.es, es);
    } else {
      EXPECT_FALSE(v.es.empty());
    }
  }
}

}  // namespace
}  // namespace videotest
