#include "scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/mux_types.h"
#include "core/stream_ops.h"
#include "core_test_util.h"

using namespace plex;
using namespace coretest;
using plextest::MemoryInput;
using plextest::MuxRun;
using plextest::runMux;

namespace {

std::unique_ptr<MuxStream> stubStream(int pid, double readyTicks, double deadlineTicks,
                                      bool sendWhenReady = false) {
  auto s = std::make_unique<MuxStream>();
  s->pid = static_cast<uint16_t>(pid);
  s->ready = clockFromTicks(readyTicks);
  s->deadline = clockFromTicks(deadlineTicks);
  s->sendWhenReady = sendWhenReady;
  return s;
}

}  // namespace

TEST(Selection, EarliestDeadlineWinsAndTiesKeepListOrder) {
  plex::MuxContext ctx;
  ctx.now = clockFromTicks(1000);
  ctx.streams.push_back(stubStream(1, 0, 500));
  ctx.streams.push_back(stubStream(2, 0, 500));
  ctx.streams.push_back(stubStream(3, 0, 600));
  ctx.streams.push_back(stubStream(4, 2000, 100));  // not ready yet
  bool allFinished = false;
  EXPECT_EQ(selectStream(ctx, allFinished)->pid, 1);
  EXPECT_FALSE(allFinished);
  ctx.streams[1]->deadline = clockFromTicks(499);
  EXPECT_EQ(selectStream(ctx, allFinished)->pid, 2);
  ctx.streams[1]->exhausted = true;
  EXPECT_EQ(selectStream(ctx, allFinished)->pid, 1);
}

TEST(Selection, SendWhenReadyPreemptsOnlyAfterEveryPsiSectionWentOnce) {
  plex::MuxContext ctx;
  ctx.now = clockFromTicks(1000);
  ctx.streams.push_back(stubStream(0, 0, 900));
  ctx.streams[0]->isPsi = true;
  ctx.streams.push_back(stubStream(5, 300, 5000, true));
  ctx.streams.push_back(stubStream(6, 100, 5000, true));
  bool allFinished = false;
  EXPECT_EQ(selectStream(ctx, allFinished)->pid, 0);
  ctx.streams[0]->finished = true;
  EXPECT_EQ(selectStream(ctx, allFinished)->pid, 6);  // the earliest ready of the priority streams
  ctx.streams[2]->ready = clockFromTicks(300);
  EXPECT_EQ(selectStream(ctx, allFinished)->pid, 5);  // equal ready times keep the earlier stream
}

TEST(SmoothingBuffer, BlocksWhenFullAndDrainsAtItsLeakRate) {
  SmoothingBuffer b;
  b.size = 1000;
  b.leakRate = 1000000;
  b.fullness = 850;
  ClockTime t0 = clockFromTicks(0);
  b.lastUpdate = t0;
  EXPECT_TRUE(smoothingBlocked(b, t0, 10000000));  // 850 + 188 x 0.9 >= 1000
  // 1 ms at 1 Mbit/s drains 125 bytes.
  ClockTime t1 = clockFromTicks(27000);
  EXPECT_FALSE(smoothingBlocked(b, t1, 10000000));
  EXPECT_EQ(b.fullness, 725);
  EXPECT_FALSE(smoothingBlocked(b, t1, 1000000));  // leak at least the transport rate never blocks
  b.fullness = 5000;
  EXPECT_FALSE(smoothingBlocked(b, clockFromTicks(27000 * 1000), 10000000));
  EXPECT_EQ(b.fullness, 0);
  // A leak of less than a byte per update still drains: the fractions are not thrown away.
  SmoothingBuffer slow;
  slow.size = 1000;
  slow.leakRate = 8000;  // 1000 bytes a second: one byte per 27000 ticks
  slow.fullness = 900;
  slow.lastUpdate = clockFromTicks(0);
  for (int i = 1; i <= 270; ++i) smoothingBlocked(slow, clockFromTicks(i * 10000.0), 10000000);
  EXPECT_EQ(slow.fullness, 800);
  // Two minutes without an update, beyond the 32-bit short difference, drain too.
  slow.fullness = 900;
  smoothingBlocked(slow, clockFromTicks(2700000.0 + 120 * 27000000.0), 10000000);
  EXPECT_EQ(slow.fullness, 0);
}

TEST(SmoothingBuffer, ADataStreamIsHeldToItsLeakRate) {
  DataMux m(60, 2000000, 4000000, false);
  m.data.SmoothingRate = 500000;
  m.data.SmoothingSize = 2000;
  MuxRun run;
  runMux(m.c.cfg, run);
  auto pk = packetsOf(run);
  std::vector<size_t> at;
  for (size_t i = 0; i < pk.size(); ++i)
    if (pk[i].pid() == 0x40) at.push_back(i);
  ASSERT_EQ(at.size(), 60u);
  // The first packets fill the buffer back to back at the stream rate; then the leak of 500 kbit/s
  // (one packet per 8 slots of a 4 Mbit/s transport) paces them.
  double span = static_cast<double>(at.back() - at[40]) / 19.0;
  EXPECT_NEAR(span, 8.0, 0.6);
  EXPECT_LT(at[3] - at[0], 10u);
}

TEST(SmoothingBuffer, OneSmallerThanAPacketStillLetsTheStreamEnd) {
  DataMux m(20, 100000, 1000000, false);
  m.data.SmoothingRate = 1000;
  m.data.SmoothingSize = 100;
  MuxRun run;
  runMux(m.c.cfg, run);
  int dataPackets = 0;
  for (auto &p : packetsOf(run)) dataPackets += p.pid() == 0x40;
  EXPECT_EQ(dataPackets, 20);
  EXPECT_NE(run.result, 0.0);
}

TEST(DataStream, TwentyFivePacketsAt100kbitIn10Mbit) {
  DataMux m(25, 100000, 10000000);
  MuxRun run;
  runMux(m.c.cfg, run);
  ASSERT_FALSE(run.initReturnedNull);
  EXPECT_TRUE(run.errors.empty());
  auto pk = packetsOf(run);
  std::vector<size_t> at;
  for (size_t i = 0; i < pk.size(); ++i)
    if (pk[i].pid() == 0x40) {
      EXPECT_EQ(pk[i].p[4], static_cast<uint8_t>(at.size())) << "file order";
      at.push_back(i);
    }
  ASSERT_EQ(at.size(), 25u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 100.0, 2.0);
  EXPECT_NEAR(static_cast<double>(at.back() - at.front()) / 24.0, 100.0, 0.2);
  // Nothing of the data stream after its last packet; the multiplex ends soon after.
  EXPECT_LT(pk.size() - at.back(), 110u);
}

TEST(DataStream, RenumberCcMakesCountersConsecutivePerPid) {
  auto bytes = makeTsPackets(0x40, 20, 5, 3);  // counters jump by 3
  auto other = makeTsPackets(0x41, 10, 9, 7);
  bytes.insert(bytes.begin() + 188 * 4, other.begin(), other.end());
  // One adaptation-only packet of PID 0x40 repeats the last counter.
  bytes[188 * 2 + 3] = 0x20 | 0x0F;
  DataMux m(1, 500000, 4000000);
  m.in.bytes = bytes;
  m.data.StreamFlags |= SF_RENUMBER_CC;
  MuxRun run;
  runMux(m.c.cfg, run);
  std::vector<int> cc40, cc41;
  for (auto &p : packetsOf(run)) {
    if (p.pid() == 0x40) cc40.push_back(p.cc());
    if (p.pid() == 0x41) cc41.push_back(p.cc());
  }
  ASSERT_EQ(cc40.size(), 20u);
  ASSERT_EQ(cc41.size(), 10u);
  std::vector<int> expect40{5, 6, 6};
  for (int i = 3; i < 20; ++i) expect40.push_back((6 + i - 2) & 15);
  EXPECT_EQ(cc40, expect40);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cc41[i], (9 + i) & 15);
}

TEST(DataStream, FaultsAreNumberedFatals) {
  {
    DataMux m(10, 0, 1000000);
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_TRUE(run.initReturnedNull);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].code, 4);
    EXPECT_EQ(run.errors[0].text, "Rate parameter must be specified for a Data stream.\n");
    EXPECT_EQ(run.errors[0].header, "\nFatal Error: packet = 0, time = 0.00s\n");
  }
  {
    DataMux m(10, 100000, 1000000);
    m.in.bytes[188 * 3] = 0x46;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].code, 10);
    EXPECT_EQ(run.errors[0].text, "Data stream invalid packet, sync byte not found.\n");
    EXPECT_NE(run.result, 0.0);
    int dataPackets = 0;
    for (auto &p : packetsOf(run)) dataPackets += p.pid() == 0x40;
    EXPECT_EQ(dataPackets, 3);
  }
}

TEST(DataStream, StreamTypeZeroIsMultiplexedButNotListed) {
  DataMux m(5, 100000, 1000000);
  m.data.StreamType = 0;
  MuxRun run;
  runMux(m.c.cfg, run);
  EXPECT_TRUE(run.hasWarning(9));
  int dataPackets = 0;
  for (auto &p : packetsOf(run)) dataPackets += p.pid() == 0x40;
  EXPECT_EQ(dataPackets, 5);
}

TEST(Loop, PassesPerCallGivesByteIdenticalOutput) {
  DataMux a(40, 300000, 2000000);
  MuxRun one;
  runMux(a.c.cfg, one);
  for (int passes : {1, 7, 1000}) {
    DataMux b(40, 300000, 2000000);
    b.c.cfg.PassesPerCall = passes;
    MuxRun many;
    runMux(b.c.cfg, many);
    EXPECT_EQ(many.output, one.output) << passes;
    if (passes < 100) {
      EXPECT_GT(many.muxCalls, 1);
    }
    EXPECT_EQ(many.result, one.result);
  }
}

TEST(Loop, StopAtPacketZeroWritesNothingAndReturnsTheRate) {
  DataMux m(40, 300000, 2000000);
  MuxRun run;
  run.stopAtProgressCall = 0;
  runMux(m.c.cfg, run);
  EXPECT_TRUE(run.output.empty());
  EXPECT_EQ(run.result, 2000000.0);
  EXPECT_EQ(run.progressCalls, 1);
}

TEST(Loop, ProgressIsAskedEvery5000Packets) {
  DataMux m(200, 100000, 10000000);
  MuxRun run;
  runMux(m.c.cfg, run);
  const int32_t packets = static_cast<int32_t>(run.output.size() / 188);
  ASSERT_GT(packets, 15000);
  // Once at every multiple of 5000 reached, packet 0 included (and the last one even when the
  // multiplex ends right there): never twice at one count, never between.
  std::vector<int32_t> expected;
  for (int32_t at = 0; at <= packets; at += 5000) expected.push_back(at);
  EXPECT_EQ(run.progressPackets, expected) << packets << " packets";
  EXPECT_EQ(run.progressCalls, static_cast<int>(expected.size()));
}

TEST(Loop, PacketSize204AppendsZerosAndKeepsTiming) {
  DataMux a(30, 200000, 2000000);
  MuxRun run188;
  runMux(a.c.cfg, run188);
  DataMux b(30, 200000, 2000000);
  b.c.cfg.PacketSize = 204;
  MuxRun run204;
  runMux(b.c.cfg, run204);
  ASSERT_EQ(run204.output.size() / 204, run188.output.size() / 188);
  for (size_t i = 0; i < run188.output.size() / 188; ++i) {
    const uint8_t *p = run204.output.data() + i * 204;
    ASSERT_EQ(0, std::memcmp(p, run188.output.data() + i * 188, 188)) << i;
    for (int k = 188; k < 204; ++k) ASSERT_EQ(p[k], 0) << i;
  }
  DataMux c(30, 200000, 2000000);
  c.c.cfg.PacketSize = 100;  // out of range: 188
  MuxRun run100;
  runMux(c.c.cfg, run100);
  EXPECT_EQ(run100.output, run188.output);
}

TEST(Loop, NullWriteHandleGivesTheContextAddress) {
  DataMux m(5, 100000, 1000000);
  m.c.cfg.WriteHandle = nullptr;
  MuxRun run;
  runMux(m.c.cfg, run, true);
  ASSERT_FALSE(run.writeHandles.empty());
  for (void *h : run.writeHandles) EXPECT_EQ(h, static_cast<void *>(run.context));
}

TEST(Loop, OutputBlockingAndWriteKinds) {
  DataMux a(30, 100000, 1000000);
  MuxRun single;
  runMux(a.c.cfg, single);
  // One write per packet: kind 2 for null packets, 3 for the rest.
  auto pk = packetsOf(single);
  ASSERT_EQ(single.writeKinds.size(), pk.size());
  for (size_t i = 0; i < pk.size(); ++i) EXPECT_EQ(single.writeKinds[i], pk[i].pid() == 0x1FFF ? 2 : 3);
  DataMux b(30, 100000, 1000000);
  b.c.cfg.OutBufPackets = 64;
  MuxRun blocked;
  runMux(b.c.cfg, blocked);
  EXPECT_EQ(blocked.output, single.output);
  for (size_t i = 0; i + 1 < blocked.writeSizes.size(); ++i) EXPECT_EQ(blocked.writeSizes[i], 64 * 188);
  EXPECT_EQ(blocked.writeKinds.back(), 3);
  EXPECT_EQ(blocked.writeSizes.back(), static_cast<int>(pk.size() % 64 ? pk.size() % 64 : 64) * 188);
}

TEST(Loop, NullPacketsCarryTheBannerOnlyWhenAsked) {
  DataMux a(10, 50000, 2000000);
  MuxRun plain;
  runMux(a.c.cfg, plain);
  std::vector<int> bits;
  for (auto &p : packetsOf(plain)) {
    if (p.pid() == 0x1FFF) {
      EXPECT_EQ(p.p[187], 0);
    }
  }
  DataMux b(10, 50000, 2000000);
  b.c.cfg.NullPacketBanner = 1;
  MuxRun banner;
  runMux(b.c.cfg, banner);
  for (auto &p : packetsOf(banner))
    if (p.pid() == 0x1FFF) bits.push_back(p.p[187]);
  ASSERT_GE(bits.size(), 80u);
  const uint8_t marker[] = {0xFF, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xFF};
  for (int i = 0; i < 80; ++i) EXPECT_EQ(bits[i], (marker[i / 8] >> (7 - i % 8)) & 1) << i;
}

TEST(Pcr, OnlyStreamCarriesDiscontinuityFirstAndKeepsItsInterval) {
  DataMux m(100, 100000, 2000000);
  MuxRun run;
  runMux(m.c.cfg, run);
  std::vector<size_t> at;
  auto pk = packetsOf(run);
  for (size_t i = 0; i < pk.size(); ++i) {
    if (pk[i].pid() != 0x21) continue;
    ASSERT_TRUE(pk[i].hasAf());
    EXPECT_EQ(pk[i].p[4], 183);
    EXPECT_EQ(pk[i].p[5], at.empty() ? 0x90 : 0x10);
    at.push_back(i);
  }
  ASSERT_GE(at.size(), 5u);
  // PCR values follow the packet clock: 90 ms apart, and equal to the slot time.
  const double packetTicks = 1504.0 * 27000000 / 2000000;
  for (size_t k = 0; k < at.size(); ++k) {
    const uint8_t *b = pk[at[k]].p + 6;
    uint64_t base = (uint64_t(b[0]) << 25) | (uint64_t(b[1]) << 17) | (uint64_t(b[2]) << 9) |
                    (uint64_t(b[3]) << 1) | (b[4] >> 7);
    double ticks = base * 300.0 + (((b[4] & 1) << 8) | b[5]);
    EXPECT_NEAR(ticks, at[k] * packetTicks, 2.0);
    // The first PCR waits for PAT and PMT; from then on they keep the 90 ms grid.
    if (k > 1) {
      EXPECT_NEAR((at[k] - at[k - 1]) * packetTicks, 90 * 27000.0, packetTicks + 1);
    }
  }
}

TEST(Pcr, ADataStreamOnThePcrPidBecomesTheCarrier) {
  DataMux m(5, 100000, 1000000);
  m.c.prog.PIDWord = 0x40 | (0x30u << PROG_PMT_PID_SHIFT);
  MuxRun run;
  runMux(m.c.cfg, run);
  EXPECT_TRUE(m.c.prog.PIDWord & PROG_PCR_CARRIED);
  for (auto &p : packetsOf(run)) EXPECT_NE(p.pid(), 0x21);
}

// A host reading a pipe or a socket may append only part of what the ring takes: the data stream
// goes on while refills append anything, and only a refill that appends nothing ends it.
TEST(DataStream, PartialRefillsDoNotEndTheInput) {
  for (size_t chunk : {1u, 100u, 187u, 188u, 189u, 1000u}) {
    DataMux m(200, 1000000, 4000000, false);
    m.in.maxChunk = chunk;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    std::vector<uint8_t> data;
    for (auto &p : packetsOf(run))
      if (p.pid() == 0x40) data.insert(data.end(), p.p, p.p + 188);
    EXPECT_EQ(data.size() / 188, 200u) << chunk;
    EXPECT_EQ(data, m.bytes) << chunk;
  }
}

// Every write is a whole number of packets, whatever the blocking and the packet size.
TEST(Output, EveryWriteIsWholePackets) {
  for (int block : {0, 1, 7, 1000})
    for (int size : {188, 204}) {
      DataMux m(300, 1000000, 3000000);
      m.c.cfg.OutBufPackets = block;
      m.c.cfg.PacketSize = size;
      MuxRun run;
      runMux(m.c.cfg, run);
      ASSERT_FALSE(run.writeSizes.empty());
      for (int32_t n : run.writeSizes) EXPECT_EQ(n % size, 0) << block << " " << size;
      EXPECT_EQ(run.output.size() % size, 0u);
    }
}

// A write the host reports as failed (a full disk) ends the multiplex as a failure at once: fatal 3
// (2 for a null packet written on its own), no further write, no final flush, a negative result.
TEST(Output, AFailedWriteEndsTheMultiplexAsAFailure) {
  struct Case {
    int block;
    int failAt;
    bool nullPacket;  // the failing write is a single null packet
  } cases[] = {{0, 0, false}, {0, 40, false}, {10, 3, false}, {1000, 0, false}, {0, -1, true}};
  for (const auto &tc : cases) {
    DataMux m(300, 200000, 3000000);
    m.c.cfg.OutBufPackets = tc.block;
    MuxRun probe;
    runMux(m.c.cfg, probe);
    int failAt = tc.failAt;
    while (!tc.nullPacket && tc.block == 0 && probe.writeKinds[failAt] != PLEX_WRITE_DATA) ++failAt;
    if (tc.nullPacket) {
      failAt = static_cast<int>(
          std::find(probe.writeKinds.begin(), probe.writeKinds.end(), PLEX_WRITE_NULL_PACKET) -
          probe.writeKinds.begin());
      ASSERT_LT(failAt, static_cast<int>(probe.writeKinds.size()));
    }
    DataMux again(300, 200000, 3000000);
    again.c.cfg.OutBufPackets = tc.block;
    MuxRun run;
    run.checkedWrite = true;
    run.failAtWrite = failAt;
    runMux(again.c.cfg, run);
    EXPECT_LT(run.result, 0.0) << failAt;
    EXPECT_EQ(run.writesAfterFailure, 0) << failAt;
    EXPECT_EQ(static_cast<int>(run.writeSizes.size()), failAt + 1);
    ASSERT_EQ(run.errors.size(), 1u) << failAt;
    EXPECT_EQ(run.errors[0].code, tc.nullPacket ? 2 : 3);
    EXPECT_EQ(run.errors[0].text, tc.nullPacket ? "Error writing null packet to output file.\n"
                                                : "Error writing to output file.\n");
    EXPECT_EQ(run.output.size() % 188, 0u);
    // What was written before the failure is the start of the whole multiplex.
    ASSERT_LE(run.output.size(), probe.output.size());
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), probe.output.begin()));
  }
  // Without a failure the checked callback gives the same output as the plain one.
  DataMux m(300, 200000, 3000000);
  MuxRun plain, checked;
  runMux(m.c.cfg, plain);
  DataMux again(300, 200000, 3000000);
  checked.checkedWrite = true;
  runMux(again.c.cfg, checked);
  EXPECT_EQ(checked.output, plain.output);
  EXPECT_GT(checked.result, 0.0);
}
