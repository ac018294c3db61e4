// Numbers of the configuration that would stop the clock, never end the multiplex or wrap it are
// refused by mux_init; illegal PIDs are reported; StartTime is reduced to the clock's range.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core_test_util.h"

using namespace coretest;
using plextest::MemoryInput;
using plextest::MuxRun;
using plextest::runMux;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");
// 2576980377600 ticks, about 26.5 hours, and small enough for a double to hold exactly.
constexpr double kWrap = 8589934592.0 * 300.0;  // 2^33 periods of 90 kHz in 27 MHz ticks

// One program with a listed data stream, a video and an audio record (never read: every case here
// is refused before a stream is created).
struct Records {
  // 100 packets on PID 0x40 at 100000 bps in a 2000000 bps transport, the state that a case's
  // changes start from. The configuration points into this object's own members, so a Records must
  // not be copied or moved; the cases receive it by reference.
  DataMux m{100, 100000, 2000000};
  VideoStreamRecord video{};
  AudioStreamRecord audio{};
  MemoryInput none;
  // Until this is called the record is not part of the program, so changing its fields alone has
  // no effect. PID 0x21 is also the program's default PCR PID, and it is the PID that the expected
  // headers of the video cases name.
  void withVideo() {
    video.StreamFlags = 0x21;
    video.InputHandle = &none;
    m.c.prog.VideoStreams[0] = &video;
  }
  void withAudio() {
    audio.StreamFlags = 0x22;
    audio.InputHandle = &none;
    m.c.prog.AudioStreams[0] = &audio;
  }
};

// One change to a fresh Records and the single fatal error it must cause. A null text leaves the
// message unchecked, while the code and header are compared for each case.
struct RefusedCase {
  const char *name;
  std::function<void(Records &)> set;
  int code;
  const char *text;    // the whole message
  const char *header;  // the whole header
};

// A fatal raised without a PID leaves the PID field out of the header. Packet and time are zero
// because mux_init fails before a packet is written.
const char *kNoPidHeader = "\nFatal Error: packet = 0, time = 0.00s\n";

}  // namespace

// Each case must fail inside mux_init, before output exists. Code 65 is the general range error,
// and several fields answer with codes of their own: a NaN gives 65 for TransportRate but 41 for
// PSIPATrep and 4 for a data stream's Rate. Code 65 prints a numeric field in the short %g style,
// so -2147483648 appears there as -2.14748e+09, while the StreamDelay text of code 5 prints the
// integer in full.
TEST(ConfigLimits, NumbersThatWouldStallOrExplodeTheRunAreRefused) {
  const RefusedCase cases[] = {
      {"rate inf", [](Records &r) { r.m.c.cfg.TransportRate = kInf; }, 65,
       "Configuration value out of range: TransportRate = inf, must be 0 (automatic) or 1000 to 1e+09 bps.\n",
       kNoPidHeader},
      {"rate 1e300", [](Records &r) { r.m.c.cfg.TransportRate = 1e300; }, 65,
       "Configuration value out of range: TransportRate = 1e+300, must be 0 (automatic) or 1000 to 1e+09 "
       "bps.\n",
       kNoPidHeader},
      {"rate 5e16", [](Records &r) { r.m.c.cfg.TransportRate = 5e16; }, 65, nullptr, kNoPidHeader},
      {"rate 1e-300", [](Records &r) { r.m.c.cfg.TransportRate = 1e-300; }, 65, nullptr, kNoPidHeader},
      {"rate nan", [](Records &r) { r.m.c.cfg.TransportRate = kNan; }, 65, nullptr, kNoPidHeader},
      {"rate -1", [](Records &r) { r.m.c.cfg.TransportRate = -1; }, 65, nullptr, kNoPidHeader},
      {"PAT inf", [](Records &r) { r.m.c.cfg.PSIPATrep = kInf; }, 65,
       "Configuration value out of range: PSIPATrep = inf, must be 0.001 to 1000 per second.\n",
       "\nFatal Error: packet = 0, PID = 0x0000, time = 0.00s\n"},
      {"PAT 1e-300", [](Records &r) { r.m.c.cfg.PSIPATrep = 1e-300; }, 65, nullptr,
       "\nFatal Error: packet = 0, PID = 0x0000, time = 0.00s\n"},
      {"PAT nan", [](Records &r) { r.m.c.cfg.PSIPATrep = kNan; }, 41,
       "PSIPATrep = nan, must be greater than zero.\n",
       "\nFatal Error: packet = 0, PID = 0x0000, time = 0.00s\n"},
      {"PMT 1e300", [](Records &r) { r.m.c.cfg.PSIPMTrep = 1e300; }, 65,
       "Configuration value out of range: PSIPMTrep = 1e+300, must be 0.001 to 1000 per second.\n",
       kNoPidHeader},
      {"PMT 5e16", [](Records &r) { r.m.c.cfg.PSIPMTrep = 5e16; }, 65, nullptr, kNoPidHeader},
      {"data inf", [](Records &r) { r.m.data.Rate = kInf; }, 65,
       "Configuration value out of range: Rate = inf, a data stream takes 1000 to 1e+09 bps.\n",
       kNoPidHeader},
      {"data 1e-300", [](Records &r) { r.m.data.Rate = 1e-300; }, 65, nullptr, kNoPidHeader},
      {"data nan", [](Records &r) { r.m.data.Rate = kNan; }, 4,
       "Rate parameter must be specified for a Data stream.\n", kNoPidHeader},
      {"video -1",
       [](Records &r) {
         r.withVideo();
         r.video.Rate = -1;
       },
       65,
       "Configuration value out of range: Rate = -1, must be 0 (the sequence header's) or 1000 to 1e+09 "
       "bps.\n",
       "\nFatal Error: packet = 0, PID = 0x0021, time = 0.00s\n"},
      {"video nan",
       [](Records &r) {
         r.withVideo();
         // NaN compares false with both bounds, so a plain below-minimum or above-maximum test
         // would let it through.
         r.video.Rate = kNan;
       },
       65, nullptr, "\nFatal Error: packet = 0, PID = 0x0021, time = 0.00s\n"},
      {"audio 1e300",
       [](Records &r) {
         r.withAudio();
         r.audio.Rate = 1e300;
       },
       65, nullptr, "\nFatal Error: packet = 0, PID = 0x0022, time = 0.00s\n"},
      {"start nan", [](Records &r) { r.m.c.cfg.StartTime = kNan; }, 65,
       "Configuration value out of range: StartTime = nan, must be a clock value in 27 MHz ticks.\n",
       kNoPidHeader},
      {"start inf", [](Records &r) { r.m.c.cfg.StartTime = -kInf; }, 65, nullptr, kNoPidHeader},
      {"transport delay", [](Records &r) { r.m.c.cfg.TransportDelay = -2147483647 - 1; }, 65,
       "Configuration value out of range: TransportDelay = -2.14748e+09, must not be negative.\n",
       kNoPidHeader},
      {"small transport delay", [](Records &r) { r.m.c.cfg.TransportDelay = -1; }, 65, nullptr, kNoPidHeader},
      {"data delay", [](Records &r) { r.m.data.StreamDelay = -1; }, 5,
       "StreamDelay = -1, must be greater than or equal to zero.\n", kNoPidHeader},
      {"video delay",
       [](Records &r) {
         r.withVideo();
         r.video.StreamDelay = -2147483647 - 1;
       },
       5, "StreamDelay = -2147483648, must be greater than or equal to zero.\n",
       "\nFatal Error: packet = 0, PID = 0x0021, time = 0.00s\n"},
      {"audio delay",
       [](Records &r) {
         r.withAudio();
         r.audio.StreamDelay = -3;
       },
       5, nullptr, "\nFatal Error: packet = 0, PID = 0x0022, time = 0.00s\n"},
      {"video start offset before zero",
       [](Records &r) {
         r.withVideo();
         r.video.StartOffset = -2147483647;
       },
       65, "Configuration value out of range: StartOffset = -2.14748e+09, must not be negative.\n",
       "\nFatal Error: packet = 0, PID = 0x0021, time = 0.00s\n"},
      {"audio start offset before zero",
       [](Records &r) {
         r.withAudio();
         r.audio.StartOffset = -1;
       },
       65, nullptr, "\nFatal Error: packet = 0, PID = 0x0022, time = 0.00s\n"},
      {"skip frames",
       [](Records &r) {
         r.withAudio();
         r.audio.SkipFrames = -1;
       },
       8, "SkipFrames = -1, must be greater than or equal to zero.\n",
       "\nFatal Error: packet = 0, PID = 0x0022, time = 0.00s\n"},
      {"program smoothing",
       [](Records &r) {
         r.m.c.prog.SmoothingRate = 1;
         r.m.c.prog.SmoothingSize = 1;
       },
       65,
       "Configuration value out of range: SmoothingRate = 1, must be 0 (no buffer) or at least 1000 bps.\n",
       kNoPidHeader},
      {"program smoothing slower than the tables it gates",
       [](Records &r) {
         // 8192 passes the 1000 bps minimum, so the second bound decides. A table packet of 1504
         // bits sent 10 times a second takes 15040 bps, and a PCR packet each 90 ms takes 1504000
         // / 90 = 16711 bps, together 31751.
         r.m.c.prog.SmoothingRate = 8192;
         r.m.c.prog.SmoothingSize = 8192;
       },
       65,
       "Configuration value out of range: SmoothingRate = 8192, must be above the 31751 bps of the tables "
       "and "
       "PCRs it also carries.\n",
       kNoPidHeader},
      {"data smoothing",
       [](Records &r) {
         r.m.data.SmoothingRate = 999;
         r.m.data.SmoothingSize = 5000;
       },
       65, nullptr, kNoPidHeader},
      {"negative smoothing size",
       [](Records &r) {
         r.m.data.SmoothingRate = 100000;
         r.m.data.SmoothingSize = -5;
       },
       65, nullptr, kNoPidHeader},
      {"PCR interval", [](Records &r) { r.m.c.prog.PCRInterval = 2147483647; }, 65,
       "Configuration value out of range: PCRInterval = 2.14748e+09, must be at most 1000 milliseconds (0 or "
       "less: "
       "40).\n",
       kNoPidHeader},
      {"PAT sent when ready above the transport rate",
       [](Records &r) {
         // The 31751 in the message is the PAT's 15040 bps plus 16711 bps of PCR packets on PID
         // 0x40 at the default 90 ms interval. The data stream's own 100000 bps is not in that
         // sum.
         r.m.c.cfg.PSIFlags |= PSI_PAT_SEND_WHEN_READY;
         r.m.c.prog.PIDWord = 0x40 | (0x30u << PROG_PMT_PID_SHIFT);  // the data stream carries the PCR
         r.m.c.cfg.TransportRate = 15000;  // the PAT takes 15040, the PCR packets on the data stream more
       },
       65,
       "Configuration value out of range: TransportRate = 15000, must be above the 31751 bps of the streams "
       "that "
       "send when ready.\n",
       kNoPidHeader},
      {"PCR packets of a data carrier above the transport rate",
       [](Records &r) {
         r.m.c.prog.PIDWord = 0x40 | (0x30u << PROG_PMT_PID_SHIFT);  // the data stream carries the PCR
         r.m.c.prog.PCRInterval = 100;                               // 15040 bps of PCR packets
         r.m.c.cfg.TransportRate = 15000;
       },
       65, nullptr, kNoPidHeader},
      {"PCR-only stream above the transport rate",
       [](Records &r) {
         r.m.c.prog.PCRInterval = 100;  // PCRPID 0x21 names no stream: 15040 bps of PCR-only packets
         r.m.c.cfg.TransportRate = 15000;
       },
       65, nullptr, kNoPidHeader},
      {"output block", [](Records &r) { r.m.c.cfg.OutBufPackets = 11000000; }, 65,
       "Configuration value out of range: OutBufPackets = 1.1e+07, must be at most 100000 packets.\n",
       kNoPidHeader},
      {"frames 2^31-1",
       [](Records &r) {
         // The initialiser lists the exact flag, hours, minutes, seconds and frames. At 30 frames
         // per second, 2147483647 frames are about 71.6 million seconds, far over a day.
         r.m.c.cfg.Duration = {0, 0, 0, 1, 2147483647};
       },
       51, "Transport stream duration limited to 24 hours.\n", kNoPidHeader},
      {"a day and a frame",
       [](Records &r) {
         // 24:00:00:00 itself is accepted, so one frame more is the smallest excess.
         r.m.c.cfg.Duration = {0, 24, 0, 0, 1};
       },
       51, nullptr, kNoPidHeader},
      {"one frame",
       [](Records &r) {
         r.m.c.cfg.Duration = {0, 0, 0, 0, 1};
       },
       65, "Configuration value out of range: Duration = 00:00:00:01, must be 1 second to 24 hours.\n",
       kNoPidHeader},
      {"negative frames",
       [](Records &r) {
         // The total is still positive at 10 x 30 - 5 = 295 frames, so the sign must be tested on
         // the field and not on the sum.
         r.m.c.cfg.Duration = {0, 0, 0, 10, -5};
       },
       43, "Illegal Duration format.  Should be hh:mm:ss:ff.\n", kNoPidHeader},
      {"negative hours",
       [](Records &r) {
         // Likewise -1 hour and 90 minutes add up to a valid 30 minutes, yet the negative field is
         // refused.
         r.m.c.cfg.Duration = {0, -1, 90, 0, 0};
       },
       43, nullptr, kNoPidHeader},
      {"preroll",
       [](Records &r) {
         // The program has only a data stream, and a terminated stream without video or audio is
         // refused with code 44. Expecting 65 as the one error therefore fixes an order: the
         // preroll range is checked first.
         r.m.c.cfg.Terminate = 1;
         r.m.c.cfg.Duration.Seconds = 2;
         r.m.c.cfg.PrerollFrames = 2147483647;
       },
       65, nullptr, kNoPidHeader},
      {"negative preroll",
       [](Records &r) {
         r.m.c.cfg.Terminate = 1;
         r.m.c.cfg.Duration.Seconds = 2;
         r.m.c.cfg.PrerollFrames = -1;
       },
       65, nullptr, kNoPidHeader},
  };
  for (const auto &tc : cases) {
    Records r;
    tc.set(r);
    MuxRun run;
    runMux(r.m.c.cfg, run);
    EXPECT_TRUE(run.initReturnedNull) << tc.name;
    // Stops the whole test on failure, because errors[0] below needs an element to exist.
    ASSERT_EQ(run.errors.size(), 1u) << tc.name;
    EXPECT_EQ(run.errors[0].code, tc.code) << tc.name;
    if (tc.text) {
      EXPECT_EQ(run.errors[0].text, tc.text) << tc.name;
    }
    EXPECT_EQ(run.errors[0].header, tc.header) << tc.name;
    EXPECT_TRUE(run.output.empty()) << tc.name;
  }
}

// The edges of the accepted ranges still build a multiplex.
TEST(ConfigLimits, BoundsThemselvesAreAccepted) {
  const std::function<void(Records &)> cases[] = {
      [](Records &r) { r.m.c.cfg.TransportRate = 1e9; },
      [](Records &r) { r.m.c.cfg.PSIPATrep = r.m.c.cfg.PSIPMTrep = 1000; },
      [](Records &r) { r.m.c.cfg.PSIPATrep = r.m.c.cfg.PSIPMTrep = 0.001; },
      [](Records &r) { r.m.data.Rate = 1000; },
      [](Records &r) {
        r.m.data.SmoothingRate = 1000;
        r.m.data.SmoothingSize = 1;
      },
      [](Records &r) {
        r.m.c.cfg.Duration = {0, 0, 0, 0, 30};
      },  // 30 frames: one second
      [](Records &r) {
        r.m.c.cfg.Duration = {0, 23, 59, 59, 29};
      },
      [](Records &r) { r.m.c.prog.PCRInterval = 1000; },
      [](Records &r) { r.m.c.cfg.OutBufPackets = 100000; },
      [](Records &r) {
        r.m.c.cfg.PSIFlags |= PSI_PAT_SEND_WHEN_READY;
        r.m.c.cfg.TransportRate = 200000;  // below the sum (warning 11), above what sends when ready
      },
  };
  int index = 0;
  for (const auto &set : cases) {
    Records r;
    set(r);
    MuxRun run;
    // Ends the run at the first progress call, as only acceptance is tested. Without it the
    // 23:59:59:29 case would write about 21.6 GB at 2000000 bps.
    run.stopAtProgressCall = 0;
    runMux(r.m.c.cfg, run);
    EXPECT_FALSE(run.initReturnedNull) << index;
    EXPECT_TRUE(run.errors.empty()) << index;
    ++index;
  }
}

// The clock counts modulo 2^33 periods of 90 kHz: a StartTime beyond (or below) that range is the
// same clock value as its remainder, and the output is the same.
TEST(ConfigLimits, StartTimeIsReducedModuloTheClockRange) {
  // 370370100 ticks, about 13.7 seconds: a whole number of periods well inside the range.
  const double start = 1234567.0 * 300;
  // Builds everything anew for each start time, so the input is read from its beginning and the
  // runs differ only in StartTime. The check inside is an EXPECT because an ASSERT macro returns
  // without a value, which a lambda returning the output cannot do.
  auto runWith = [](double startTime) {
    DataMux m(40, 200000, 1000000);
    m.c.cfg.StartTime = startTime;
    MuxRun run;
    runMux(m.c.cfg, run);
    EXPECT_FALSE(run.initReturnedNull) << startTime;
    return run.output;
  };
  const auto reference = runWith(start);
  // Without output the comparisons below would hold trivially between empty vectors.
  ASSERT_FALSE(reference.empty());
  // The largest value is about 2.6e15, below 2^53, so each sum is an exact double and its
  // remainder is exactly start. With rounding, the compared outputs could differ in their clock
  // fields.
  for (double t : {start + kWrap, start + 5 * kWrap, start - kWrap, start + 1000 * kWrap})
    EXPECT_EQ(runWith(t), reference) << t;
  // Just below zero is just below the top of the range.
  EXPECT_EQ(runWith(-300.0), runWith(kWrap - 300.0));
}

namespace {
// A PID setting that mux_init accepts, with or without a warning, unlike a RefusedCase, where it
// returns null. Code 0 marks a layout that must stay silent.
struct PidCase {
  const char *name;
  std::function<void(Records &)> set;
  int code;          // 0: none of 17, 18, 19
  const char *text;  // the warning's message
};
}  // namespace

// Reserved PIDs (0x0000-0x000F), the null PID 0x1FFF and two streams on one PID cannot make a
// usable stream; mux_init reports each with warnings 17 (PMT), 18 (PCR) or 19 (elementary stream)
// and goes on, so the host decides.
TEST(ConfigLimits, IllegalPidsAreReported) {
  // Static so that the capture-less lambda below can name it, and so that it outlives each Records
  // whose program points to it.
  static DataStreamRecord second{};
  // The PMT cases take both ends of the reserved range, 0x0000 and 0x000F. The last cases must
  // raise none of the three codes: PCRs may travel on the PMT's or the data stream's PID, two
  // programs may share one PMT PID, and a data stream of type 0 is not judged by its PID.
  const PidCase cases[] = {
      {"PMT null", [](Records &r) { r.m.c.prog.PIDWord = 0x21 | (0x1FFFu << PROG_PMT_PID_SHIFT); }, 17,
       "PMT PID = 0x1FFF, illegal value\n"},
      {"PMT on the PAT", [](Records &r) { r.m.c.prog.PIDWord = 0x21; }, 17,
       "PMT PID = 0x0000, illegal value\n"},
      {"PMT reserved", [](Records &r) { r.m.c.prog.PIDWord = 0x21 | (0x000Fu << PROG_PMT_PID_SHIFT); }, 17,
       "PMT PID = 0x000F, illegal value\n"},
      {"PCR null", [](Records &r) { r.m.c.prog.PIDWord = 0x1FFF | (0x30u << PROG_PMT_PID_SHIFT); }, 18,
       "PCR PID = 0x1FFF, illegal value\n"},
      {"PCR on the PAT", [](Records &r) { r.m.c.prog.PIDWord = 0x30u << PROG_PMT_PID_SHIFT; }, 18,
       "PCR PID = 0x0000, illegal value\n"},
      {"PCR reserved", [](Records &r) { r.m.c.prog.PIDWord = 0x0001 | (0x30u << PROG_PMT_PID_SHIFT); }, 18,
       "PCR PID = 0x0001, illegal value\n"},
      {"stream reserved", [](Records &r) { r.m.data.StreamFlags = 0x0003; }, 19,
       "Elementary stream PID = 0x0003, illegal value\n"},
      {"stream null", [](Records &r) { r.m.data.StreamFlags = 0x1FFF; }, 19,
       "Elementary stream PID = 0x1FFF, illegal value\n"},
      {"stream on the PMT", [](Records &r) { r.m.data.StreamFlags = 0x30; }, 19,
       "Elementary stream PID = 0x0030, illegal value\n"},
      {"two streams on one PID",
       [](Records &r) {
         // The copy is taken when the case runs, from that case's own record, and keeps PID 0x40
         // and the same input. The pair must yield a single warning, not one per stream.
         second = r.m.data;
         r.m.c.prog.ProgramDataStreams[1] = &second;
       },
       19, "Elementary stream PID = 0x0040, illegal value\n"},
      {"unlisted data on PID 0", [](Records &r) { r.m.data.StreamFlags = 0, r.m.data.StreamType = 0; }, 0,
       nullptr},
      {"PCR on the PMT", [](Records &r) { r.m.c.prog.PIDWord = 0x30 | (0x30u << PROG_PMT_PID_SHIFT); }, 0,
       nullptr},
      {"shared PMT PID", [](Records &r) { r.m.c.addProgramSharingThePmtPid(); }, 0, nullptr},
      {"PCR on the data", [](Records &r) { r.m.c.prog.PIDWord = 0x40 | (0x30u << PROG_PMT_PID_SHIFT); }, 0,
       nullptr},
  };
  for (const auto &tc : cases) {
    Records r;
    tc.set(r);
    MuxRun run;
    run.stopAtProgressCall = 0;
    runMux(r.m.c.cfg, run);
    EXPECT_FALSE(run.initReturnedNull) << tc.name;
    // All three codes are added up, so one bad PID cannot be reported twice under different codes
    // unnoticed.
    int reported = run.countWarnings(17) + run.countWarnings(18) + run.countWarnings(19);
    if (!tc.code) {
      EXPECT_EQ(reported, 0) << tc.name;
      continue;
    }
    EXPECT_EQ(reported, 1) << tc.name;
    // Other warnings may share the list, so the text is compared only for the expected code.
    for (const auto &w : run.warnings)
      if (w.code == tc.code) {
        EXPECT_EQ(w.text, tc.text) << tc.name;
        EXPECT_EQ(w.header, "\nWarning: packet = 0, time = 0.00s\n") << tc.name;
      }
  }
}
