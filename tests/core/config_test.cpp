#include <gtest/gtest.h>

#include "core/mux_types.h"
#include "core_test_util.h"
#include "messages/messages.h"

using namespace coretest;
using plextest::MemoryInput;
using plextest::MuxRun;
using plextest::runMux;

namespace {
struct DataOnly {
  OneProgram c;
  std::vector<uint8_t> bytes = makeTsPackets(0x40, 4000);
  MemoryInput in{bytes};
  DataStreamRecord data{};
  DataOnly() {
    data.StreamFlags = 0x40;
    data.StreamType = 6;
    data.Rate = 1000000;
    data.InputHandle = &in;
    c.prog.ProgramDataStreams[0] = &data;
  }
};
}  // namespace

TEST(Catalogue, EveryCodeHasItsText) {
  for (int code = 0; code <= 65; ++code) {
    bool empty = (code >= 36 && code <= 39) || code == 63;
    EXPECT_EQ(plex::fatalText(code) == nullptr, empty) << code;
  }
  for (int code = 0; code <= 26; ++code) EXPECT_NE(plex::warningText(code), nullptr) << code;
  EXPECT_STREQ(plex::fatalText(26), "One-time table insertion error.  Contact Velloran.\n");
  EXPECT_STREQ(plex::warningText(26), "Picture vbv_delay fields don't match stream rate\n");
  EXPECT_STREQ(plex::fatalText(65), "Configuration value out of range: %s.\n");
  EXPECT_EQ(plex::fatalText(66), nullptr);
}

TEST(Catalogue, FatalWithoutContextUsesPacketZeroAndNoPid) {
  MuxRun run;
  // Registers the test host's callbacks; the fatal itself is raised directly.
  OneProgram c;
  runMux(c.cfg, run);
  run.errors.clear();
  try {
    plex::fatal(nullptr, 35, plex::kNoPid);
  } catch (const plex::MuxFatalError &e) {
    EXPECT_EQ(e.code, 35);
  }
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.errors[0].header, "\nFatal Error: packet = 0, time = 0.00s\n");
  EXPECT_EQ(run.errors[0].text, "Out of Memory.\n");
}

TEST(TransportRate, AutomaticIsTheSumOfStreamsPlus15000) {
  DataOnly d;
  MuxRun run;
  runMux(d.c.cfg, run);
  // data 1000000 + PAT 15040 + PMT 15040 + PCR-only 1504000/90 rounded as a double.
  double expected = 1000000 + 15040 + 15040 + 1504000.0 / 90 + 15000;
  EXPECT_DOUBLE_EQ(run.result, expected);
}

TEST(TransportRate, BelowTheComponentsWarns11AndStaysInForce) {
  DataOnly d;
  d.c.cfg.TransportRate = 900000;
  d.c.cfg.Duration.Seconds = 1;
  MuxRun run;
  runMux(d.c.cfg, run);
  ASSERT_TRUE(run.hasWarning(11));
  for (auto &w : run.warnings)
    if (w.code == 11) {
      EXPECT_EQ(w.text, "Components exceed configured transport rate by 146791 bps.\n");
      EXPECT_EQ(w.header, "\nWarning: packet = 0, time = 0.00s\n");
    }
  EXPECT_EQ(run.result, 900000.0);
}

TEST(Duration, LimitsAndPacketCounts) {
  struct Case {
    int h, m, s, f, exact;
    int fatal;       // 0 = accepted
    double packets;  // expected packet count when accepted (0: not checked)
  } cases[] = {
      {0, 0, 2, 0, 0, 0, 0},   {0, 0, 0, 5, 0, 65, 0},  // shorter than a second: out of range
      {24, 0, 1, 0, 0, 51, 0}, {24, 0, 0, 0, 0, 0, -1}, {0, 0, 2, 15, 1, 0, 0},
  };
  for (const auto &tc : cases) {
    DataOnly d;
    d.c.cfg.TransportRate = 2000000;
    d.c.cfg.Duration = {tc.exact, tc.h, tc.m, tc.s, tc.f};
    MuxRun run;
    if (tc.packets < 0) {
      // A whole day is accepted: stop the run at once instead of writing it.
      run.stopAtProgressCall = 0;
    }
    runMux(d.c.cfg, run);
    if (tc.fatal) {
      ASSERT_TRUE(run.initReturnedNull);
      ASSERT_EQ(run.errors.size(), 1u);
      EXPECT_EQ(run.errors[0].code, tc.fatal);
      if (tc.fatal == 51) {
        EXPECT_EQ(run.errors[0].text, "Transport stream duration limited to 24 hours.\n");
      }
      continue;
    }
    ASSERT_FALSE(run.initReturnedNull);
    if (tc.packets < 0) continue;
    // No frame period known: 30 frames per second; limit = (N + Frames) x rate / 45120.
    double frames = 30.0 * tc.s + tc.f;
    EXPECT_EQ(run.output.size() / 188, static_cast<size_t>(frames * 2000000 / 45120));
  }
}

// A day at 80 Mbit/s is 4.6 billion packets: the limit is kept whole, not cut at 2^31, and the host's
// 32-bit progress count never goes negative.
TEST(Duration, ADayAtAHighRateKeepsItsWholePacketLimit) {
  DataOnly d;
  d.c.cfg.TransportRate = 80000000;
  d.c.cfg.Duration = {0, 24, 0, 0, 0};
  initsdk([](void *, int32_t packets) -> int32_t { return packets >= 0 ? 1 : 0; },
          [](void *, const uint8_t *, int32_t, int32_t) {},
          [](void *, int32_t, const char *, const char *, const char *) {},
          [](void *, int32_t, const char *, const char *, int32_t) {}, plextest::memoryRead);
  MuxContext *ctx = mux_init(&d.c.cfg);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(reinterpret_cast<plex::MuxContext *>(ctx)->packetLimit,
            static_cast<int64_t>(30.0 * 86400 * 80000000 / 45120));
  EXPECT_NE(mux(ctx), 0.0);  // stopped at the first progress call
}

TEST(Terminate, NeedsADurationAndAStreamInTheFirstProgram) {
  {
    DataOnly d;
    d.c.cfg.Terminate = 1;
    MuxRun run;
    runMux(d.c.cfg, run);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].code, 44);  // no frame period: no video or audio
    EXPECT_EQ(run.errors[0].text, "Terminated stream requires video or audio in 1st program.\n");
    EXPECT_TRUE(run.initReturnedNull);
  }
}

namespace {
// The second set of callbacks: they count into a sink of their own, whatever handle they get.
struct SecondSink {
  size_t bytes = 0;
  int progressCalls = 0;
};
SecondSink secondSink;
void secondWrite(void *, const uint8_t *, int32_t count, int32_t) {
  secondSink.bytes += static_cast<size_t>(count);
}
int32_t secondProgress(void *, int32_t) {
  ++secondSink.progressCalls;
  return 0;
}
}  // namespace

TEST(InitSdk, ASecondCallReplacesTheCallbacks) {
  DataOnly d;
  MuxRun run;
  runMux(d.c.cfg, run);
  ASSERT_FALSE(run.output.empty());
  const MuxRun first = run;
  // A second set, with the first run's sink still named as every handle: nothing may reach it.
  secondSink = {};
  initsdk(secondProgress, secondWrite, nullptr, nullptr, plextest::memoryRead);
  DataOnly f;
  f.c.cfg.WriteHandle = f.c.cfg.ErrorHandle = f.c.cfg.WarningHandle = f.c.cfg.ProgressHandle = &run;
  MuxContext *second = mux_init(&f.c.cfg);
  ASSERT_NE(second, nullptr);
  while (mux(second) == 0.0) {
  }
  EXPECT_EQ(secondSink.bytes, first.output.size());  // the same multiplex, written through the new set
  EXPECT_GT(secondSink.progressCalls, 0);
  EXPECT_TRUE(run.output == first.output);
  EXPECT_EQ(run.writeKinds, first.writeKinds);
  EXPECT_EQ(run.progressCalls, first.progressCalls);
  EXPECT_EQ(run.errors.size(), first.errors.size());
  EXPECT_EQ(run.warnings.size(), first.warnings.size());

  // No callbacks at all: the library writes nowhere and still ends normally.
  initsdk(nullptr, nullptr, nullptr, nullptr, nullptr);
  DataOnly e;
  MuxContext *ctx = mux_init(&e.c.cfg);
  ASSERT_NE(ctx, nullptr);
  double r = 0;
  while ((r = mux(ctx)) == 0.0) {
  }
  EXPECT_GT(r, 0.0);
  EXPECT_LT(mux(nullptr), 0.0);
  EXPECT_EQ(mux_init(nullptr), nullptr);
}
