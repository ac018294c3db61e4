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

// Packets of a PSI PID carrying `section` from a unit start (pointer field 0), 0xFF after its end.
std::vector<uint8_t> psiPackets(uint16_t pid, const std::vector<uint8_t> &section) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (uint8_t cc = 0; at < section.size(); ++cc) {
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((at == 0 ? 0x40 : 0) | pid >> 8);
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (cc & 15));
    size_t to = 4;
    if (at == 0) p[to++] = 0;
    while (to < 188 && at < section.size()) p[to++] = section[at++];
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The PAT of program 1 with its PMT on 0x30; the CRC worked out apart from the reader.
const std::vector<uint8_t> kPat = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                   0x00, 0x01, 0xE0, 0x30, 0xEE, 0xD2, 0xF2, 0x31};
// A PMT of 221 bytes (200 bytes of program descriptors), so it spans two packets.
std::vector<uint8_t> longPmt() {
  std::vector<uint8_t> s = {0x02, 0xB0, 218, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE0, 0x21, 0xF0, 200};
  for (int i = 0; i < 200; ++i) s.push_back(static_cast<uint8_t>(0x40 + i % 32));
  for (uint8_t b : {0x02, 0xE0, 0x21, 0xF0, 0x00, 0xAC, 0x35, 0x0E, 0x2C}) s.push_back(b);
  return s;
}

TEST(TsReader, ChecksTheCrcOfEveryPatAndPmtSection) {
  std::vector<uint8_t> pmt = longPmt();
  ASSERT_EQ(pmt.size(), 221u);
  std::vector<uint8_t> bytes = psiPackets(0, kPat);
  for (const auto &part : {psiPackets(0x30, pmt), psiPackets(0, kPat)})
    bytes.insert(bytes.end(), part.begin(), part.end());
  tsread::TsFile good = tsread::readTransportStream(bytes);
  ASSERT_EQ(good.psiSections.size(), 3u);
  EXPECT_EQ(good.psiSections[1].pid, 0x30);
  EXPECT_EQ(good.psiSections[1].tableId, 0x02);
  EXPECT_EQ(good.psiSections[1].bytes, 221u);
  EXPECT_EQ(good.psiCrcErrors, 0);
  EXPECT_EQ(tsread::streamProblems(good), "");

  // Two CRC bytes swapped in the second PAT, one descriptor byte changed in the PMT's second packet.
  std::vector<uint8_t> bad = bytes;
  std::swap(bad[3 * 188 + 5 + 12], bad[3 * 188 + 5 + 13]);
  bad[2 * 188 + 4 + 10] ^= 0x01;
  tsread::TsFile ts = tsread::readTransportStream(bad);
  ASSERT_EQ(ts.psiSections.size(), 3u);
  EXPECT_EQ(ts.psiCrcErrors, 2);
  EXPECT_FALSE(ts.psiSections[1].crcOk);
  EXPECT_FALSE(ts.psiSections[2].crcOk);
  EXPECT_EQ(tsread::streamProblems(ts),
            "PID 0x0030: table 0x02 section of 221 bytes from packet 1 fails its CRC\n"
            "PID 0x0000: table 0x00 section of 16 bytes from packet 3 fails its CRC\n");
}

// An adaptation-only packet with a PCR of `ticks` on PID 0x21.
std::vector<uint8_t> pcrPacket(uint8_t cc, double ticks) {
  std::vector<uint8_t> p(188, 0xFF);
  const uint64_t whole = static_cast<uint64_t>(ticks);
  const uint64_t base = whole / 300 % (uint64_t{1} << 33), ext = whole % 300;
  p[0] = 0x47;
  p[1] = 0x00;
  p[2] = 0x21;
  p[3] = static_cast<uint8_t>(0x20 | cc);
  p[4] = 183;
  p[5] = 0x10;
  p[6] = static_cast<uint8_t>(base >> 25);
  p[7] = static_cast<uint8_t>(base >> 17);
  p[8] = static_cast<uint8_t>(base >> 9);
  p[9] = static_cast<uint8_t>(base >> 1);
  p[10] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | ext >> 8);
  p[11] = static_cast<uint8_t>(ext);
  return p;
}

// PCRs every 10 packets of 27000 ticks (1.504 Mbit/s) from `origin`, with `late` ticks added to the
// PCRs `from` on (each of them when `every`, else that one only).
std::vector<uint8_t> pcrStream(double origin, double late, size_t from, bool every) {
  std::vector<uint8_t> bytes;
  for (size_t packet = 0; packet < 100; ++packet) {
    std::vector<uint8_t> p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x1F;  // null packets between the PCRs
    p[3] = 0x10;
    if (packet % 10 == 0) {
      const size_t k = packet / 10;
      const bool delayed = every ? k >= from : k == from;
      p = pcrPacket(static_cast<uint8_t>(k & 15), origin + packet * 27000.0 + (delayed ? late : 0));
    }
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  return bytes;
}

TEST(TsReader, PcrsLieOnTheLineOfTheirPacketTime) {
  const double wrapTicks = 8589934592.0 * 300;
  const struct {
    const char *what;
    double origin, late;
    size_t from;
    bool every;
    size_t offLine;
  } cases[] = {
      {"on the line", 0, 0, 0, false, 0},
      {"one PCR a tick late (truncation)", 0, 1, 4, false, 0},
      {"one PCR two ticks late", 0, 2, 4, false, 1},
      {"one PCR 1 ms late", 0, 27000, 4, false, 1},
      {"from the fifth on 1 ms late", 0, 27000, 4, true, 8},  // the line through the ends leans
      {"across the 2^33 wrap", wrapTicks - 50 * 27000.0, 0, 0, false, 0},
  };
  for (const auto &c : cases) {
    tsread::TsFile ts = tsread::readTransportStream(pcrStream(c.origin, c.late, c.from, c.every));
    const tsread::PcrLine line = tsread::pcrLine(ts, 0x21);
    ASSERT_TRUE(line.valid) << c.what;
    EXPECT_EQ(line.pcrs, 10u) << c.what;
    EXPECT_EQ(line.offLine, c.offLine) << c.what << ": " << line.firstProblem;
    EXPECT_EQ(tsread::streamProblems(ts).empty(), c.offLine == 0) << c.what;
    if (c.offLine == 0) {
      EXPECT_NEAR(line.ticksPerPacket, 27000.0, 0.2) << c.what;
      EXPECT_NEAR(line.originTicks, c.origin, 1.0) << c.what;
    }
  }
  // Every PCR 1 ms late keeps the line, but its origin tells: the multiplex starts 27000 ticks late.
  const tsread::PcrLine late =
      tsread::pcrLine(tsread::readTransportStream(pcrStream(0, 27000, 0, true)), 0x21);
  EXPECT_TRUE(late.ok());
  EXPECT_NEAR(late.originTicks, 27000.0, 0.5);
}

}  // namespace
