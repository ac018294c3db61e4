// Parsing rules on their own: picture durations, tables, and the bulk start-code scanner against a
// byte-at-a-time reading of the same bytes, wherever the ring wraps.
#include "video/video_scanner.h"
#include "video/zero_pair_search.h"

#include <gtest/gtest.h>

#include <random>

#include "messages/messages.h"
#include "core/mux_types.h"
#include "video_test_util.h"

namespace videotest {
namespace {

using plex::video::AnchorFlags;
using plex::video::DurationInputs;
using plex::video::pictureDuration;

TEST(VideoDuration, Table) {
  constexpr double P = 900900;
  struct Case {
    bool lowDelay, progressive;
    int type, structure;
    bool rff, tff;
    bool anchorRff, anchorTff, anchorFrame;
    double expected;
  };
  const Case cases[] = {
      // low_delay, progressive sequence: own flags for anchors, P for B.
      {true, true, 1, 3, true, true, false, false, true, 3 * P},
      {true, true, 2, 3, true, false, false, false, true, 2 * P},
      {true, true, 1, 3, false, true, true, true, true, P},
      {true, true, 3, 3, true, true, false, false, true, P},
      // low_delay, interlaced: frame anchors 1.5P with repeat, fields P/2.
      {true, false, 1, 3, true, false, false, false, true, 1.5 * P},
      {true, false, 2, 3, false, false, true, false, true, P},
      {true, false, 2, 1, true, false, false, false, true, P / 2},
      // Reordered, progressive: B on its own flags, anchors on the last anchor's.
      {false, true, 3, 3, true, true, false, false, true, 3 * P},
      {false, true, 3, 3, true, false, false, false, true, 2 * P},
      {false, true, 2, 3, false, false, true, true, true, 3 * P},
      {false, true, 1, 3, true, true, false, false, true, P},
      // Reordered, interlaced (3:2 pulldown and field pictures).
      {false, false, 3, 3, true, false, false, false, true, 1.5 * P},
      {false, false, 3, 3, false, false, true, false, true, P},
      {false, false, 2, 3, false, false, true, false, true, 1.5 * P},
      {false, false, 1, 3, true, false, false, false, true, P},
      {false, false, 2, 2, false, false, true, false, true, P},
      {false, false, 2, 2, false, false, true, false, false, P / 2},
      {false, false, 1, 1, false, false, true, false, true, P / 2},
      {false, false, 3, 1, true, false, true, false, true, P / 2},
  };
  for (const Case &c : cases) {
    DurationInputs in;
    in.lowDelay = c.lowDelay;
    in.progressiveSequence = c.progressive;
    in.type = static_cast<uint8_t>(c.type);
    in.structure = static_cast<uint8_t>(c.structure);
    in.repeatFirstField = c.rff;
    in.topFieldFirst = c.tff;
    in.anchor = AnchorFlags{c.anchorRff, c.anchorTff, c.anchorFrame};
    EXPECT_EQ(pictureDuration(in, P), c.expected)
        << c.lowDelay << c.progressive << " type " << c.type << " structure " << c.structure;
  }
}

TEST(VideoTables, FrameRatesAndRingGrowth) {
  double period = 0, rate = 0;
  EXPECT_FALSE(plex::video::frameRateFromCode(0, period, rate));
  EXPECT_FALSE(plex::video::frameRateFromCode(9, period, rate));
  ASSERT_TRUE(plex::video::frameRateFromCode(1, period, rate));
  EXPECT_EQ(period, 1126125);
  ASSERT_TRUE(plex::video::frameRateFromCode(7, period, rate));
  EXPECT_EQ(period, 450450);
  EXPECT_NEAR(rate, 59.94, 0.01);
  EXPECT_EQ(plex::video::ringSizeForProfileLevel(4, 4), 1222656 * 9 / 8);  // main at high level
  EXPECT_EQ(plex::video::ringSizeForProfileLevel(4, 6), 917504 * 9 / 8);
  EXPECT_EQ(plex::video::ringSizeForProfileLevel(1, 8), 305152 * 9 / 8);
  EXPECT_EQ(plex::video::ringSizeForProfileLevel(2, 8), 0);  // not a pair that grows
  EXPECT_EQ(plex::video::ringSizeForProfileLevel(5, 10), 0);
}

// What a byte-at-a-time scanner finds: unit starts and the picture types registered.
struct Units {
  std::vector<uint64_t> starts;
  std::vector<int> types;
  bool operator==(const Units &) const = default;
};

Units byteWiseUnits(const std::vector<uint8_t> &es, bool mpeg1) {
  Units u;
  bool pending = true;
  uint64_t start = 0;
  int type = 0;
  size_t i = 0;
  auto reg = [&] {
    u.starts.push_back(start);
    u.types.push_back(type);
    pending = false;
  };
  while (i + 3 < es.size()) {
    if (!(es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1)) {
      ++i;
      continue;
    }
    uint8_t v = es[i + 3];
    if ((v == 0x00 || v == 0xB3 || v == 0xB8) && !pending) {
      start = i;
      pending = true;
    }
    size_t follow = 0;
    if (v == 0xB3) follow = 8;
    if (v == 0x00) {
      follow = 4;
      if (i + 8 > es.size()) break;
      type = (es[i + 5] >> 3) & 7;
      if (mpeg1) reg();
    }
    if (v == 0xB5) {
      if (i + 4 >= es.size()) break;
      int id = es[i + 4] >> 4;
      follow = id == 1 ? 6 : id == 8 ? 5 : 1;
      if (id == 8 && !mpeg1 && i + 9 <= es.size()) reg();
    }
    i += 4 + follow;
  }
  return u;
}

// Parses `es` placed in a ring of `ringSize` bytes starting `offset` bytes into the storage.
Units ringUnits(const std::vector<uint8_t> &es, int32_t ringSize, int32_t offset) {
  plex::MuxContext ctx;
  plex::MuxStream stream;
  plex::video::VideoState st;
  st.ctx = &ctx;
  st.stream = &stream;
  plex::ringCreate(st.ringStorage, ringSize, nullptr);
  InputRing &r = st.ring();
  for (size_t i = 0; i < es.size(); ++i)
    r.base[(static_cast<size_t>(offset) + i) % static_cast<size_t>(ringSize)] = es[i];
  r.read = r.scan = r.base + offset;
  r.write = r.base + (static_cast<size_t>(offset) + es.size()) % static_cast<size_t>(ringSize);
  plex::video::Acquisition a = plex::video::acquireVideo(st);
  st.seq = a.seq;
  st.inBufSiz = 1 << 30;
  Units u;
  for (;;) {
    plex::video::parseAhead(st, nullptr);
    // Take all but the unit being parsed, as the packetiser would.
    while (st.units.count > 1) {
      u.starts.push_back(st.units.front().start);
      u.types.push_back(st.units.front().type);
      st.units.popFront();
    }
    while (st.decode.count > 1) st.decode.popFront();
    if (r.scan == r.write) break;
  }
  while (!st.units.empty()) {
    u.starts.push_back(st.units.front().start);
    u.types.push_back(st.units.front().type);
    st.units.popFront();
  }
  return u;
}

// Slice data with runs of zeros that come close to a start code without being one.
std::vector<uint8_t> zeroRunStream() {
  SynthSequence seq;
  auto pics = ibbpPattern(40, 300);
  std::vector<uint8_t> es = synthStream(seq, pics);
  std::vector<uint8_t> out;
  std::mt19937 rng(7);
  auto positions = pictures(es);
  size_t k = 0;
  size_t extra = 0;
  for (size_t i = 0; i < es.size(); ++i) {
    out.push_back(es[i]);
    if (k < positions.size() && i == positions[k].position + 40) {
      // Inside the slice data: 00 00 00 02, 00 01, 00 00 00 00 00 03 are never 00 00 01.
      for (int b : {0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 3}) out.push_back(static_cast<uint8_t>(b));
      extra = i + 1 + rng() % 200;
      ++k;
    }
    if (i == extra) {
      out.push_back(0);
      out.push_back(0);
      out.push_back(0x80);
    }
  }
  return out;
}

TEST(VideoScanner, BulkScanMatchesByteWiseWhereverTheRingWraps) {
  std::vector<std::vector<uint8_t>> streams;
  auto real = fixtureBytes("video/video_480i_cbr.m2v");
  real.resize(150000);
  streams.push_back(real);
  streams.push_back(zeroRunStream());
  for (const auto &es : streams) {
    Units expected = byteWiseUnits(es, false);
    ASSERT_GT(expected.starts.size(), 10u);
    const auto ringSize = static_cast<int32_t>(es.size() + 17);
    // Offsets that split the ring around the first few start codes byte by byte, and a spread.
    std::vector<int32_t> offsets;
    for (int d = 0; d < 12; ++d) offsets.push_back(ringSize - d);
    for (auto p : pictures(es)) {
      if (p.position > 2000) break;
      for (int d = -4; d <= 4; ++d) offsets.push_back(ringSize - static_cast<int32_t>(p.position) + d);
    }
    for (int32_t o = 0; o < ringSize; o += ringSize / 13) offsets.push_back(o);
    for (int32_t o : offsets) {
      o = ((o % ringSize) + ringSize) % ringSize;
      try {
        EXPECT_EQ(ringUnits(es, ringSize, o), expected) << "ring offset " << o;
      } catch (const plex::MuxFatalError &e) {
        ADD_FAILURE() << "fatal " << e.code << " at ring offset " << o << " stream size " << es.size();
      }
    }
  }
}

TEST(VideoScanner, Mpeg1RegistersAtThePictureHeader) {
  auto es = fixtureBytes("video_mpeg1.m1v");
  es.resize(50000);
  Units expected = byteWiseUnits(es, true);
  ASSERT_GT(expected.starts.size(), 5u);
  EXPECT_EQ(ringUnits(es, static_cast<int32_t>(es.size() + 5), 1000), expected);
}

}  // namespace
}  // namespace videotest

namespace videotest {
namespace {

const uint8_t *naiveZeroPair(const uint8_t *p, const uint8_t *end) {
  for (; end - p >= 2; ++p)
    if (p[0] == 0 && p[1] == 0) return p;
  return nullptr;
}

// The wide searches step 63 bytes at a time: a pair on every place of a step and across its border,
// single zeros next to it, and a pair cut off by the end of the range; each form the processor has.
TEST(VideoScanner, ZeroPairSearchFindsTheFirstPairWhereverItLies) {
  using Search = const uint8_t *(*)(const uint8_t *, const uint8_t *);
  std::vector<std::pair<const char *, Search>> searches = {{"chosen", plex::video::findZeroPair},
                                                           {"sse2", plex::video::findZeroPairSse2}};
#if defined(PLEX_ZERO_PAIR_AVX2)
  if (plex::video::haveAvx2()) searches.push_back({"avx2", plex::video::findZeroPairAvx2});
#endif
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(300);
  for (size_t length = 0; length <= 260; ++length) {
    for (size_t at = 0; at + 1 <= length + 1; ++at) {
      for (auto &b : bytes) b = static_cast<uint8_t>(1 + rng() % 255);
      // Single zeros every few bytes, never two in a row.
      for (size_t i = rng() % 3; i < bytes.size(); i += 2 + rng() % 5) bytes[i] = 0;
      for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i - 1] == 0) bytes[i] = 7;
      if (at + 1 < bytes.size()) bytes[at] = bytes[at + 1] = 0;
      const uint8_t *p = bytes.data();
      for (const auto &[name, search] : searches)
        ASSERT_EQ(search(p, p + length), naiveZeroPair(p, p + length))
            << name << ": length " << length << " pair at " << at;
    }
  }
}

}  // namespace
}  // namespace videotest
