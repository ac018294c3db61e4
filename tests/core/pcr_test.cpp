// PCR carriers: shared PCR PIDs, PCRs on PSI and data streams, the default interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "core_test_util.h"
#include "test_command.h"
#include "ts_reader.h"

using namespace coretest;
using plextest::MemoryInput;
using plextest::MuxRun;
using plextest::runMux;

namespace {

// Largest gap between successive PCRs of a PID, in milliseconds (0 with fewer than two PCRs).
double maxPcrGapMs(const tsread::PidStream &s) {
  double worst = 0;
  for (size_t i = 1; i < s.pcrs.size(); ++i)
    worst = std::max(worst, (s.pcrs[i].ticks() - s.pcrs[i - 1].ticks()) / 27000.0);
  return worst;
}

// A packet time at the transport rate, in milliseconds: the scheduler places a PCR in the first
// slot at or after its time, so a gap may exceed the interval by about that much.
double packetMs(double rate) {
  return 1504.0 * 1000.0 / rate;
}

const tsread::PidStream &pidOf(const tsread::TsFile &ts, uint16_t pid) {
  static const tsread::PidStream kNone{};
  const tsread::PidStream *s = ts.find(pid);
  return s ? *s : kNone;
}

}  // namespace

// Program 2 names the PID of program 1's video as its PCR PID: the video's PCRs serve both, and no
// PCR-only packets (with a counter of their own) appear among the video packets.
TEST(PcrCarrier, OnePcrPidServesEveryProgramNamingIt) {
  struct Case {
    int interval1, interval2;
  } cases[] = {{40, 40}, {40, 20}, {20, 40}};
  for (const auto &tc : cases) {
    OneProgram c(0x30, 0x21);
    c.prog.PCRInterval = tc.interval1;
    MemoryInput video{plextest::readFile(plextest::fixture("video/video_480i_cbr.m2v"))};
    MemoryInput audio{plextest::readFile(plextest::fixture("audio_44k.mp2"))};
    VideoStreamRecord v{};
    v.StreamFlags = 0x21;
    v.InputHandle = &video;
    c.prog.VideoStreams[0] = &v;
    ProgramRecord p2{};
    p2.ProgramNumber = 2;
    p2.PIDWord = 0x21 | (0x31u << PROG_PMT_PID_SHIFT);
    p2.PCRInterval = tc.interval2;
    AudioStreamRecord a{};
    a.StreamFlags = 0x22;
    a.InputHandle = &audio;
    p2.AudioStreams[0] = &a;
    c.prog.Next = &p2;
    MuxRun run;
    runMux(c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    EXPECT_TRUE(c.prog.PIDWord & PROG_PCR_CARRIED);
    EXPECT_TRUE(p2.PIDWord & PROG_PCR_CARRIED);
    auto ts = tsread::readTransportStream(run.output);
    const auto &vs = pidOf(ts, 0x21);
    EXPECT_EQ(vs.adaptationOnlyPackets, 0) << tc.interval1 << "/" << tc.interval2;
    EXPECT_EQ(vs.ccErrors, 0);
    ASSERT_GT(vs.pcrs.size(), 10u);
    const int interval = std::min(tc.interval1, tc.interval2);
    EXPECT_LE(maxPcrGapMs(vs), interval + 2 * packetMs(run.result));
    EXPECT_TRUE(pidOf(ts, 0x22).pcrs.empty());
  }
}

// A PMT stream made the PCR carrier (PCRPID = PMT PID) sends its PCRs at the interval, between its
// sections when none is due; the sections keep their own repetition.
TEST(PcrCarrier, APsiStreamHoldsTheInterval) {
  for (int interval : {40, 25}) {
    DataMux m(300, 200000, 1000000);
    m.c.prog.PIDWord = 0x30 | (0x30u << PROG_PMT_PID_SHIFT);
    m.c.prog.PCRInterval = interval;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    auto ts = tsread::readTransportStream(run.output);
    const auto &pmt = pidOf(ts, 0x30);
    ASSERT_GT(pmt.pcrs.size(), 20u);
    EXPECT_LE(maxPcrGapMs(pmt), interval + 2 * packetMs(run.result)) << interval;
    EXPECT_EQ(pmt.ccErrors, 0);
    // The PMT itself still comes about every 100 ms.
    int sections = 0;
    for (auto &p : packetsOf(run))
      if (p.pid() == 0x30 && p.hasPayload() && p.start()) ++sections;
    const double seconds = packetCount(run) * packetMs(run.result) / 1000.0;
    EXPECT_NEAR(sections, seconds * 10, 2.0);
    // Nothing else carries the program's PCR.
    EXPECT_TRUE(pidOf(ts, 0x40).pcrs.empty());
  }
}

// A data stream made the PCR carrier: the PCRs go in packets of their own on the PCR PID at the
// interval, the data packets pass unchanged and in order, and the counters of the PID continue.
TEST(PcrCarrier, ADataStreamGetsPcrsAndItsPacketsPassUnchanged) {
  struct Case {
    int firstCc;
    bool renumber;
    int streamDelay;  // 90 kHz
    double rate;
  } cases[] = {{0, false, 0, 200000},
               {5, false, 0, 200000},
               {9, true, 0, 200000},
               {3, false, 9000, 200000},
               {0, false, 0, 20000}};
  for (const auto &tc : cases) {
    DataMux m(120, tc.rate, 1000000);
    m.bytes = makeTsPackets(0x40, 120, tc.firstCc);
    m.in.bytes = m.bytes;
    m.c.prog.PIDWord = 0x40 | (0x30u << PROG_PMT_PID_SHIFT);
    m.c.prog.PCRInterval = 40;
    if (tc.renumber) m.data.StreamFlags |= SF_RENUMBER_CC;
    m.data.StreamDelay = tc.streamDelay;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    EXPECT_TRUE(m.c.prog.PIDWord & PROG_PCR_CARRIED);
    auto ts = tsread::readTransportStream(run.output);
    const auto &d = pidOf(ts, 0x40);
    ASSERT_GT(d.pcrs.size(), 10u) << tc.firstCc;
    EXPECT_LE(maxPcrGapMs(d), 40 + 2 * packetMs(run.result)) << tc.firstCc << " " << tc.rate;
    EXPECT_EQ(d.ccErrors, 0) << tc.firstCc << " " << tc.renumber;
    // The first PCR comes with the start of the multiplex, before any data packet when delayed.
    EXPECT_LT(d.pcrs.front().packet, 3u);
    std::vector<uint8_t> payloadPackets;
    for (auto &p : packetsOf(run))
      if (p.pid() == 0x40 && p.hasPayload()) payloadPackets.insert(payloadPackets.end(), p.p, p.p + 188);
    EXPECT_EQ(payloadPackets, m.bytes) << tc.firstCc;
    // The data keep their rate: the PCR packets come on top of it.
    std::vector<size_t> at;
    auto pk = packetsOf(run);
    for (size_t i = 0; i < pk.size(); ++i)
      if (pk[i].pid() == 0x40 && pk[i].hasPayload()) at.push_back(i);
    const double expectedSpacing = run.result / tc.rate;
    EXPECT_NEAR(double(at.back() - at.front()) / (at.size() - 1), expectedSpacing, expectedSpacing * 0.02);
  }
}

// A non-positive PCR interval would make the PCR period zero; it is taken as 40 ms, so the gaps stay
// well inside the 100 ms a decoder must accept.
TEST(PcrCarrier, NonPositiveIntervalIsTakenAs40Milliseconds) {
  for (int configured : {0, -5}) {
    DataMux m(200, 100000, 2000000);
    m.c.prog.PCRInterval = configured;
    m.c.cfg.Duration.Seconds = 2;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    auto ts = tsread::readTransportStream(run.output);
    const auto &pcr = pidOf(ts, 0x21);
    ASSERT_GE(pcr.pcrs.size(), 40u);
    EXPECT_LE(maxPcrGapMs(pcr), 40 + 2 * packetMs(2000000)) << configured;
    EXPECT_GE(maxPcrGapMs(pcr), 39.0);
  }
}

// The same two programs as FFmpeg sees them: both name PID 0x21 as their PCR PID, and the whole
// stream decodes without a complaint.
TEST(PcrCarrier, TwoProgramsOnOnePcrPidDecodeWithFfmpeg) {
  if (!plextest::haveTool("ffprobe") || !plextest::haveTool("ffmpeg"))
    GTEST_SKIP() << "ffprobe/ffmpeg missing";
  OneProgram c(0x30, 0x21);
  MemoryInput video{plextest::readFile(plextest::fixture("video/video_480i_cbr.m2v"))};
  MemoryInput audio{plextest::readFile(plextest::fixture("audio_44k.mp2"))};
  VideoStreamRecord v{};
  v.StreamFlags = 0x21;
  v.InputHandle = &video;
  c.prog.VideoStreams[0] = &v;
  ProgramRecord p2{};
  p2.ProgramNumber = 2;
  p2.PIDWord = 0x21 | (0x31u << PROG_PMT_PID_SHIFT);
  p2.PCRInterval = 40;
  AudioStreamRecord a{};
  a.StreamFlags = 0x22;
  a.InputHandle = &audio;
  p2.AudioStreams[0] = &a;
  c.prog.Next = &p2;
  MuxRun run;
  runMux(c.cfg, run);
  ASSERT_FALSE(run.initReturnedNull);
  const std::string path = std::string(PLEXWRIGHT_BINARY_DIR) + "/pcr_two_programs.ts";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(run.output.data()),
             static_cast<std::streamsize>(run.output.size()));
  auto probe =
      plextest::runCommand("ffprobe -v error -show_entries program=program_num,pcr_pid -of csv=p=0 " + path);
  EXPECT_EQ(probe.status, 0);
  EXPECT_NE(probe.output.find("1,33"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("2,33"), std::string::npos) << probe.output;
  auto decode = plextest::runCommand("ffmpeg -nostdin -v error -i " + path + " -map 0 -f null - 2>&1");
  EXPECT_EQ(decode.status, 0);
  EXPECT_EQ(decode.output, "");
}

// Two programs name a PID that no stream has: one PCR-only stream serves both, at the shorter
// interval, instead of two streams sending PCRs of their own on one PID.
TEST(PcrCarrier, OnePcrOnlyStreamServesTwoPrograms) {
  for (int interval2 : {40, 20}) {
    DataMux m(150, 100000, 1000000);
    m.c.prog.PIDWord = 0x50 | (0x30u << PROG_PMT_PID_SHIFT);
    m.c.prog.PCRInterval = 40;
    ProgramRecord p2{};
    p2.ProgramNumber = 2;
    p2.PIDWord = 0x50 | (0x31u << PROG_PMT_PID_SHIFT);
    p2.PCRInterval = interval2;
    m.c.prog.Next = &p2;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    EXPECT_TRUE(p2.PIDWord & PROG_PCR_CARRIED);
    auto ts = tsread::readTransportStream(run.output);
    const auto &pcr = pidOf(ts, 0x50);
    ASSERT_GT(pcr.pcrs.size(), 10u);
    EXPECT_EQ(pcr.pcrs.size(), pcr.packets) << interval2;  // PCR-only packets, one stream
    int discontinuities = 0;
    for (const auto &s : pcr.pcrs) discontinuities += s.discontinuity;
    EXPECT_EQ(discontinuities, 1) << interval2;
    EXPECT_LE(maxPcrGapMs(pcr), interval2 + 2 * packetMs(run.result)) << interval2;
    const double seconds = packetCount(run) * packetMs(run.result) / 1000.0;
    EXPECT_NEAR(static_cast<double>(pcr.pcrs.size()), seconds * 1000 / interval2, 2.0) << interval2;
  }
}

// PCR(n) = StartTime + n x packet time: the line through the PCRs meets packet 0 at the start time
// and climbs one packet time (1504 bits at the transport rate) a packet. A PCR written late, each one
// or all alike, moves it.
TEST(PcrCarrier, PcrsCountFromTheStartTimeAtThePacketTime) {
  for (double start : {0.0, 27000000.0 * 3600, 123456789.0}) {
    DataMux m(300, 200000, 2000000);
    m.c.cfg.StartTime = start;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    auto ts = tsread::readTransportStream(run.output);
    const tsread::PcrLine line = tsread::pcrLine(ts, 0x21);
    ASSERT_TRUE(line.valid);
    ASSERT_GT(line.pcrs, 20u);
    EXPECT_TRUE(line.ok()) << line.firstProblem;
    EXPECT_NEAR(line.ticksPerPacket, 1504.0 * 27000000.0 / 2000000.0, 0.01) << start;  // 20304 ticks
    EXPECT_NEAR(line.originTicks, start, 1.0) << start;
  }
}
