#include "ts_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A transport stream made by another muxer: both elementary streams come back whole and timed.
TEST(TsReader, ReadsPeerTransportStream) {
  auto bytes = readFile(std::string(PLEXWRIGHT_FIXTURES) + "/data_packets.ts");
  ASSERT_FALSE(bytes.empty());
  tsread::TsFile ts = tsread::readTransportStream(bytes);
  EXPECT_EQ(ts.syncErrors, 0);
  EXPECT_EQ(ts.packetCount * 188, bytes.size());
  int pesPids = 0;
  for (const auto &[pid, s] : ts.pids) {
    EXPECT_EQ(s.ccErrors, 0) << "PID " << pid;
    if (s.pes.empty()) continue;
    ++pesPids;
    size_t timed = 0;
    for (const auto &p : s.pes) {
      EXPECT_TRUE(p.headerOk);
      EXPECT_TRUE(p.ptsMarkersOk);
      timed += p.hasPts;
    }
    EXPECT_GT(timed, s.pes.size() / 2);  // the peer leaves some raw-input pictures untimed
  }
  EXPECT_EQ(pesPids, 2);
  auto video = ts.pids.begin();
  for (auto it = ts.pids.begin(); it != ts.pids.end(); ++it)
    if (!it->second.pes.empty() && (it->second.pes[0].streamId & 0xF0) == 0xE0) video = it;
  const tsread::PidStream &v = video->second;
  // The MPEG-1 fixture (352x240, 327680-byte buffer) survives the trip byte for byte.
  auto es = readFile(std::string(PLEXWRIGHT_FIXTURES) + "/video_mpeg1.m1v");
  ASSERT_LE(v.es.size(), es.size());
  EXPECT_TRUE(std::equal(v.es.begin(), v.es.end(), es.begin()));
  EXPECT_EQ(tsread::videoBufferBytes(v), 20 * 2048);
  auto units = tsread::videoAccessUnits(v);
  EXPECT_GT(units.size(), 20u);
  EXPECT_EQ(units[0].pictureType, 1);
  for (const auto &u : units) EXPECT_TRUE(u.hasTime);  // gaps are interpolated
}

// Continuity: a skipped counter is an error, a duplicate packet is not, discontinuity excuses a jump.
TEST(TsReader, CountsContinuityErrors) {
  auto packet = [](uint8_t cc, bool discontinuity) {
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x01;
    p[2] = 0x00;
    if (discontinuity) {
      p[3] = 0x30 | cc;
      p[4] = 1;
      p[5] = 0x80;
    } else {
      p[3] = 0x10 | cc;
    }
    return p;
  };
  std::vector<uint8_t> bytes;
  for (auto [cc, d] :
       {std::pair{0, false}, {1, false}, {1, false}, {2, false}, {4, false}, {9, true}, {10, false}}) {
    auto p = packet(static_cast<uint8_t>(cc), d);
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  tsread::TsFile ts = tsread::readTransportStream(bytes);
  EXPECT_EQ(ts.find(0x100)->ccErrors, 1);
  EXPECT_EQ(ts.find(0x100)->discontinuityFlags, 1);
}

}  // namespace
