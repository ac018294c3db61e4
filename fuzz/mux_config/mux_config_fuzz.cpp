// The record's numbers from the fuzzer, a small fixed stream set from the fixtures: rates,
// repetitions, PCR interval, delays, start time, duration, packet size, smoothing and buffer sizes
// take usual values, special ones (NaN, infinities, negatives, extremes) or raw bit patterns. Each
// configuration must be refused at mux_init or multiplexed to an end with whole packets; a run that
// writes far more packets than its rate, delays and duration explain is reported as endless.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bounded_mux.h"
#include "fixture_streams.h"
#include "number_picker.h"
#include "plexcore.h"

namespace {

using fuzzing::NumberPicker;

constexpr uint32_t kPmtPid = 0x30;
constexpr uint32_t kVideoPid = 0x41;
constexpr uint32_t kAudioPid = 0x44;
constexpr uint32_t kPcrOnlyPid = 0x50;
constexpr uint32_t kProgramDataPid = 0x100;    // the PID inside the data fixture's packets
constexpr uint32_t kTransportDataPid = 0x101;  // a copy of the packets moved to a PID of its own

// Which of the fixed streams take part.
struct Choice {
  bool video = true;
  bool audio = false;
  bool ac3 = true;
  bool programData = false;
  bool transportData = false;
};

// The data fixture's packets on the transport-level PID.
const std::vector<uint8_t> &transportDataPackets() {
  static const std::vector<uint8_t> packets = [] {
    std::vector<uint8_t> bytes = fuzzing::fixtureStreams().data;
    for (size_t i = 0; i + 188 <= bytes.size(); i += 188) {
      bytes[i + 1] = static_cast<uint8_t>((bytes[i + 1] & 0xE0) | (kTransportDataPid >> 8));
      bytes[i + 2] = static_cast<uint8_t>(kTransportDataPid & 0xFF);
    }
    return bytes;
  }();
  return packets;
}

// The seconds a duration asks for, with frames counted at the slowest usual rate.
double durationSeconds(const MuxDuration &d) {
  return (static_cast<double>(d.Hours) * 60 + d.Minutes) * 60 + d.Seconds + d.Frames / 23.976;
}

// Durations come from the picker too, but a valid one longer than a few seconds would make a long
// (correct) run; those are pushed past 24 hours, where they must be refused.
void pickDuration(NumberPicker &pick, MuxConfig &cfg) {
  if (!pick.pickFlag()) return;
  MuxDuration &d = cfg.Duration;
  d.ExactFrameRate = pick.pickInt({0, 1});
  d.Hours = pick.pickInt({0});
  d.Minutes = pick.pickInt({0});
  d.Seconds = pick.pickInt({1, 2, 1, 0});
  d.Frames = pick.pickInt({0, 12, 5});
  const double seconds = durationSeconds(d);
  if (seconds > 3 && seconds <= 86400 + 60 && d.Hours <= 0x7FFFFFFF - 25) d.Hours += 25;
}

// A delay in 90 kHz units. A long positive delay is a long correct run (null packets until the
// streams start), so positive delays stay below 30 s; negative ones and the wrap at -2^31 stay in.
int32_t pickDelay(NumberPicker &pick) {
  constexpr int32_t kLongest = 30 * 90000;
  const int32_t delay = pick.pickInt({0, 0, 900});
  return delay > kLongest ? delay % kLongest : delay;
}

void pickStreamBits(NumberPicker &pick, uint32_t &flags) {
  const uint8_t bits = pick.pickByte();
  if (bits & 0x01) flags |= SF_DATA_ALIGNMENT;
  if (bits & 0x02) flags |= SF_RANDOM_ACCESS;
  if (bits & 0x04) flags |= SF_SEND_WHEN_READY;
  if (bits & 0x08) flags |= SF_PCR_AT_GOP;  // AC3BufferRule for audio
  if (bits & 0x10) flags |= SF_I_PICTURE_BLANKING;
  if (bits & 0x20) flags |= SF_CHECK_VBV_DELAY;
  flags |= static_cast<uint32_t>((bits >> 6) & 3) << SF_SPLICE_MODE_SHIFT;
}

void pickVideo(NumberPicker &pick, VideoStreamRecord &v) {
  v.StreamFlags = kVideoPid;
  pickStreamBits(pick, v.StreamFlags);
  v.UnitsPerPES = pick.pickInt({1, 1, 2});
  v.PESPerTimestamp = pick.pickInt({1, 1, 2});
  v.StreamId = 0xE0;
  v.Rate = pick.pickDouble({0, 6e6, 15e6});
  v.InBufSiz = pick.pickInt({0, 0, 300000});
  v.SmoothingRate = pick.pickInt({0, 0, 0, 10000000});
  v.SmoothingSize = pick.pickInt({0, 0, 0, 200000});
  v.StartOffset = pickDelay(pick);
  v.StreamDelay = pickDelay(pick);
  v.StartFromBuffer = pick.pickFlag();
}

void pickAudio(NumberPicker &pick, AudioStreamRecord &a, bool retryAllowed) {
  a.StreamFlags = kAudioPid;
  pickStreamBits(pick, a.StreamFlags);
  a.StreamFlags &= ~(SF_I_PICTURE_BLANKING | SF_CHECK_VBV_DELAY | SF_SPLICE_MODE_MASK);
  a.UnitsPerPES = pick.pickInt({1, 5, 2});
  a.PESPerTimestamp = pick.pickInt({1, 1, 2});
  a.Rate = pick.pickDouble({0, 0, 384000});
  a.BufferSize = pick.pickInt({0, 0, 5000});
  a.SmoothingRate = pick.pickInt({0, 0, 0, 1000000});
  a.SmoothingSize = pick.pickInt({0, 0, 0, 20000});
  a.StartOffset = pickDelay(pick);
  a.StreamDelay = pickDelay(pick);
  a.SkipFrames = pick.pickInt({0, 0, 1});
  a.OwnStart = pick.pickFlag();
  // Retry mode polls its input for ever by design; only a packet limit ends it.
  const int32_t retry = pick.pickInt({0});
  a.RetryInterval = retryAllowed ? retry : 0;
}

void pickData(NumberPicker &pick, DataStreamRecord &d, uint32_t pid) {
  d.StreamFlags = pid;
  if (pick.pickFlag()) d.StreamFlags |= SF_RENUMBER_CC;
  if (pick.pickFlag()) d.StreamFlags |= SF_SEND_WHEN_READY;
  d.StreamType = static_cast<uint8_t>(pick.pickInt({6, 0}));
  d.Rate = pick.pickDouble({100000, 1000000});
  d.SmoothingRate = pick.pickInt({0, 0, 0, 1000000});
  d.SmoothingSize = pick.pickInt({0, 0, 0, 20000});
  d.StreamDelay = pickDelay(pick);
}

double positiveSeconds90k(int32_t delay) {
  return delay > 0 ? delay / 90000.0 : 0;
}

// A finite rate the output may legitimately have; anything else must be refused or automatic.
double plausibleRate(double rate) {
  return std::isfinite(rate) && rate > 0 && rate <= 1e10 ? rate : 0;
}

// The slowest pace the record sets for its input (0: none): the transport rate, a stream Rate given by
// hand, or the leak of a smoothing buffer. Input held to a slow pace makes a long run, not an endless one.
double slowestPace(const MuxConfig &cfg, const VideoStreamRecord *v, const AudioStreamRecord *a,
                   const std::vector<const DataStreamRecord *> &datas) {
  double slowest = 0;
  auto consider = [&](double rate) {
    if (std::isfinite(rate) && rate > 0 && (slowest == 0 || rate < slowest)) slowest = rate;
  };
  auto considerBuffer = [&](int32_t rate, int32_t size) {
    if (size > 0) consider(rate);
  };
  consider(cfg.TransportRate);  // a transport below its streams holds them all to its own rate
  if (cfg.Programs) considerBuffer(cfg.Programs->SmoothingRate, cfg.Programs->SmoothingSize);
  if (v) {
    consider(v->Rate);
    considerBuffer(v->SmoothingRate, v->SmoothingSize);
  }
  if (a) {
    consider(a->Rate);
    considerBuffer(a->SmoothingRate, a->SmoothingSize);
  }
  for (const DataStreamRecord *d : datas) {
    consider(d->Rate);
    considerBuffer(d->SmoothingRate, d->SmoothingSize);
  }
  return slowest;
}

// Packets a correct run may write: the transport rate over the streams' own length (about 2 s with
// start-up, or as long as all input takes at the slowest pace the record sets), the delays the record
// asks for and the duration.
long long packetBound(const MuxConfig &cfg, const VideoStreamRecord *v, const AudioStreamRecord *a,
                      const std::vector<const DataStreamRecord *> &datas) {
  double seconds = 2.0 + std::min(positiveSeconds90k(cfg.TransportDelay), 30.0);
  if (const double pace = slowestPace(cfg, v, a, datas); pace > 0) {
    const fuzzing::FixtureStreams &f = fuzzing::fixtureStreams();
    // Every input byte with its packet and PES overhead, twice over, and room for the tables.
    const double inputBits =
        16.0 * static_cast<double>(f.video.size() + f.ac3.size() + f.mpegAudio.size() + f.data.size()) + 1e5;
    seconds += std::min(inputBits / pace, 3600.0);
  }
  double streamRates = 0;
  double streamDelay = 0;
  if (v) {
    streamRates += plausibleRate(v->Rate);
    streamDelay =
        std::max({streamDelay, positiveSeconds90k(v->StreamDelay) + positiveSeconds90k(v->StartOffset)});
  }
  if (a) {
    streamRates += plausibleRate(a->Rate);
    streamDelay =
        std::max({streamDelay, positiveSeconds90k(a->StreamDelay) + positiveSeconds90k(a->StartOffset)});
  }
  for (const DataStreamRecord *d : datas) {
    streamRates += plausibleRate(d->Rate);
    streamDelay = std::max(streamDelay, positiveSeconds90k(d->StreamDelay));
  }
  seconds += std::min(streamDelay, 60.0);
  const double duration = durationSeconds(cfg.Duration);
  if (duration > 0 && duration <= 3) seconds += duration;
  double rate = plausibleRate(cfg.TransportRate);
  if (rate == 0) rate = std::min(streamRates, 1e10) + 3e7;
  return 200000 + static_cast<long long>(rate * seconds / 1504);
}

// With PLEXWRIGHT_FUZZ_DUMP set, each configuration is printed before it runs, so that a finding's
// reproducer can be read as a record.
void dumpConfig(const MuxConfig &c, const Choice &s, const VideoStreamRecord &v, const AudioStreamRecord &a,
                const DataStreamRecord &pd, const DataStreamRecord &td, long long bound) {
  if (!std::getenv("PLEXWRIGHT_FUZZ_DUMP")) return;
  std::fprintf(stderr,
               "MuxConfig: PSIFlags=0x%X TransportRate=%.17g PSIPATrep=%.17g PSIPMTrep=%.17g StartTime=%.17g "
               "PacketSize=%d TransportDelay=%d OutBufPackets=%d ReadThreshold=%d PassesPerCall=%d "
               "ZeroByteStuffing=%d Terminate=%d PrerollFrames=%d Duration=%d:%d:%d:%d ExactFrameRate=%d\n",
               c.PSIFlags, c.TransportRate, c.PSIPATrep, c.PSIPMTrep, c.StartTime, c.PacketSize,
               c.TransportDelay, c.OutBufPackets, c.ReadThreshold, c.PassesPerCall, c.ZeroByteStuffing,
               c.Terminate, c.PrerollFrames, c.Duration.Hours, c.Duration.Minutes, c.Duration.Seconds,
               c.Duration.Frames, c.Duration.ExactFrameRate);
  if (const ProgramRecord *p = c.Programs)
    std::fprintf(stderr,
                 "Program: ProgramNumber=%d PIDWord=0x%08X FlagsWord=0x%X PCRInterval=%d SmoothingRate=%d "
                 "SmoothingSize=%d\n",
                 p->ProgramNumber, p->PIDWord, p->FlagsWord, p->PCRInterval, p->SmoothingRate,
                 p->SmoothingSize);
  if (s.video)
    std::fprintf(stderr,
                 "Video: StreamFlags=0x%08X UnitsPerPES=%d PESPerTimestamp=%d Rate=%.17g InBufSiz=%d "
                 "SmoothingRate=%d SmoothingSize=%d StartOffset=%d StreamDelay=%d StartFromBuffer=%d\n",
                 v.StreamFlags, v.UnitsPerPES, v.PESPerTimestamp, v.Rate, v.InBufSiz, v.SmoothingRate,
                 v.SmoothingSize, v.StartOffset, v.StreamDelay, v.StartFromBuffer);
  if (s.audio)
    std::fprintf(stderr,
                 "Audio (%s): StreamFlags=0x%08X UnitsPerPES=%d PESPerTimestamp=%d Rate=%.17g BufferSize=%d "
                 "SmoothingRate=%d SmoothingSize=%d StartOffset=%d StreamDelay=%d SkipFrames=%d OwnStart=%d "
                 "RetryInterval=%d\n",
                 s.ac3 ? "AC-3" : "MPEG", a.StreamFlags, a.UnitsPerPES, a.PESPerTimestamp, a.Rate,
                 a.BufferSize, a.SmoothingRate, a.SmoothingSize, a.StartOffset, a.StreamDelay, a.SkipFrames,
                 a.OwnStart, a.RetryInterval);
  const DataStreamRecord *datas[2] = {s.programData ? &pd : nullptr, s.transportData ? &td : nullptr};
  for (const DataStreamRecord *d : datas)
    if (d)
      std::fprintf(stderr,
                   "Data (%s): StreamFlags=0x%08X StreamType=%d Rate=%.17g SmoothingRate=%d SmoothingSize=%d "
                   "StreamDelay=%d\n",
                   d == &pd ? "program" : "transport", d->StreamFlags, d->StreamType, d->Rate,
                   d->SmoothingRate, d->SmoothingSize, d->StreamDelay);
  std::fprintf(stderr, "packet bound: %lld\n", bound);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::fixtureStreams();
  transportDataPackets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider input(bytes, size);
  NumberPicker pick(input);
  const fuzzing::FixtureStreams &fixtures = fuzzing::fixtureStreams();

  Choice choice;
  const uint8_t streams = pick.pickByte();
  choice.video = !(streams & 0x01);
  choice.audio = streams & 0x02;
  choice.ac3 = !(streams & 0x04);
  choice.programData = streams & 0x08;
  choice.transportData = streams & 0x10;
  if (!choice.video && !choice.audio && !choice.programData && !choice.transportData) choice.video = true;

  MuxConfig cfg{};
  const uint8_t psi = pick.pickByte();
  cfg.PSIFlags = (psi & 0x80) ? 0 : PSI_GENERATE_PSI;
  cfg.PSIFlags |= psi & (PSI_PAT_SEND_WHEN_READY | PSI_PAT_DISCONTINUITY | PSI_PAT_PRIORITY);
  cfg.TransportRate = pick.pickDouble({0, 4e6, 1e7, 2e7});
  cfg.PSIPATrep = pick.pickDouble({10, 10, 1, 25});
  cfg.PSIPMTrep = pick.pickDouble({10, 10, 1, 25});
  cfg.StartTime = pick.pickDouble({0, 0, 27e6, 8589934592.0 * 300 - 27e6});
  cfg.PacketSize = pick.pickInt({0, 188, 192, 204});
  cfg.TransportDelay = pickDelay(pick);
  cfg.OutBufPackets = pick.pickInt({0, 1, 10, 1408});
  cfg.ReadThreshold = pick.pickInt({0, 8, 1});
  cfg.PassesPerCall = pick.pickInt({0, 1, 100});
  cfg.ZeroByteStuffing = pick.pickFlag();
  cfg.NullPacketBanner = pick.pickInt({0, 0, 1});
  cfg.TransportStreamId = pick.pickInt({1, 0});
  pickDuration(pick, cfg);
  const bool limited =
      cfg.Duration.Hours || cfg.Duration.Minutes || cfg.Duration.Seconds || cfg.Duration.Frames;
  cfg.Terminate = limited && pick.pickFlag();
  cfg.PrerollFrames = pick.pickInt({0, 1, 3});

  ProgramRecord program{};
  program.ProgramNumber = pick.pickInt({1, 1, 2});
  const uint32_t pcrPid = static_cast<uint32_t>(pick.pickInt(
      {static_cast<int32_t>(choice.video ? kVideoPid : kAudioPid), static_cast<int32_t>(kPcrOnlyPid)}));
  const uint32_t pmtPid = static_cast<uint32_t>(pick.pickInt({static_cast<int32_t>(kPmtPid)}));
  program.PIDWord = (pcrPid & PROG_PCR_PID_MASK) | ((pmtPid << PROG_PMT_PID_SHIFT) & PROG_PMT_PID_MASK);
  const uint8_t programBits = pick.pickByte();
  if (programBits & 0x01) program.PIDWord |= PROG_PMT_SEND_WHEN_READY;
  if (programBits & 0x02) program.PIDWord |= PROG_EMPTY_PMT_FIRST;
  if (programBits & 0x04) program.FlagsWord |= PROG_PCR_ON_PES_START;
  program.PCRInterval = pick.pickInt({40, 40, 20, 100});
  program.SmoothingRate = pick.pickInt({0, 0, 0, 20000000});
  program.SmoothingSize = pick.pickInt({0, 0, 0, 500000});

  VideoStreamRecord video{};
  AudioStreamRecord audio{};
  DataStreamRecord programData{};
  DataStreamRecord transportData{};
  fuzzing::MemoryInput videoInput{fixtures.video.data(), fixtures.video.size()};
  const std::vector<uint8_t> &audioBytes = choice.ac3 ? fixtures.ac3 : fixtures.mpegAudio;
  fuzzing::MemoryInput audioInput{audioBytes.data(), audioBytes.size()};
  fuzzing::MemoryInput programDataInput{fixtures.data.data(), fixtures.data.size()};
  fuzzing::MemoryInput transportDataInput{transportDataPackets().data(), transportDataPackets().size()};
  std::vector<const DataStreamRecord *> datas;
  if (choice.video) {
    pickVideo(pick, video);
    video.InputHandle = &videoInput;
    program.VideoStreams[0] = &video;
  }
  if (choice.audio) {
    pickAudio(pick, audio, limited);
    audio.InputHandle = &audioInput;
    program.AudioStreams[0] = &audio;
  }
  if (choice.programData) {
    pickData(pick, programData, kProgramDataPid);
    programData.InputHandle = &programDataInput;
    program.ProgramDataStreams[0] = &programData;
    datas.push_back(&programData);
  }
  if (choice.transportData) {
    pickData(pick, transportData, kTransportDataPid);
    transportData.InputHandle = &transportDataInput;
    cfg.DataStreams[0] = &transportData;
    datas.push_back(&transportData);
  }
  if (choice.video || choice.audio || choice.programData) cfg.Programs = &program;
  const size_t chunk = pick.pickByte() & 3;
  static const size_t kChunks[4] = {0, 0, 1000, 100};
  videoInput.maxChunk = audioInput.maxChunk = kChunks[chunk];

  fuzzing::MuxLimits limits;
  limits.maxPackets =
      packetBound(cfg, choice.video ? &video : nullptr, choice.audio ? &audio : nullptr, datas);
  limits.maxMuxCalls = 2 * limits.maxPackets + 100000;
  const int packetSize = fuzzing::effectivePacketSize(cfg.PacketSize);
  dumpConfig(cfg, choice, video, audio, programData, transportData, limits.maxPackets);
  const fuzzing::MuxResult result = fuzzing::runBoundedMux(cfg, limits);
  fuzzing::checkWholePackets(result, packetSize);
  return 0;
}
