// Reading a MuxConfig into a new context: streams, PSI, PCR, transport rate, duration.
#include "core/mux_init.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "core/config_checks.h"
#include "core/es_streams.h"
#include "core/stream_ops.h"
#include "messages/messages.h"
#include "psi/psi_streams.h"
#include "scheduler/pcr_streams.h"
#include "termination/termination.h"

namespace plex {
namespace {

void readTransportFields(MuxContext &ctx, const MuxConfig &cfg) {
  // A size outside 188 to 512 falls back to 188; the upper bound matches the packet array in the
  // context.
  ctx.packetSize = (cfg.PacketSize >= 188 && cfg.PacketSize <= 512) ? cfg.PacketSize : 188;
  ctx.writeHandle = cfg.WriteHandle;
  ctx.errorHandle = cfg.ErrorHandle;
  ctx.warningHandle = cfg.WarningHandle;
  ctx.progressHandle = cfg.ProgressHandle;
  ctx.outBufPackets = cfg.OutBufPackets > 0 ? cfg.OutBufPackets : 0;
  // At 188 bytes the largest accepted count is 11422785; a larger one throws bad_alloc, which
  // mux_init reports as out of memory.
  if (ctx.outBufPackets > 0) {
    // One block write passes its byte count as a 32-bit value.
    if (static_cast<int64_t>(ctx.outBufPackets) * ctx.packetSize > std::numeric_limits<int32_t>::max())
      throw std::bad_alloc();
    ctx.outBlock.assign(static_cast<size_t>(ctx.outBufPackets) * ctx.packetSize, 0);
  }
  ctx.readThreshold = cfg.ReadThreshold;
  ctx.zeroByteStuffing = cfg.ZeroByteStuffing;
  ctx.passesPerCall = cfg.PassesPerCall;
  ctx.startTimeTicks = reduceStartTime(cfg.StartTime);
  ctx.transportRate = cfg.TransportRate > 0 ? cfg.TransportRate : 0;
  ctx.terminate = cfg.Terminate != 0;
  ctx.prerollFrames = cfg.PrerollFrames;
  ctx.duration = cfg.Duration;
  ctx.transportDelay = cfg.TransportDelay;
  ctx.nullPacketBanner = cfg.NullPacketBanner;
}

// Gathers one program's streams until the final list order can be made. Moving the unique_ptrs
// later does not move the streams, so firstCarrier and ctx.terminatedStream stay valid.
struct ProgramBuild {
  ProgramPcr pcr;
  MuxStream *firstCarrier = nullptr;
  std::vector<std::unique_ptr<MuxStream>> streams;
};

// A new video or audio stream is checked against its own program's PCRPID at once.
void checkOwnPcr(MuxContext &ctx, ProgramBuild &pb, MuxStream &s, int32_t streamDelay,
                 int32_t programNumber) {
  if (s.pid != pb.pcr.pcrPid) return;
  makePcrCarrier(s, pb.pcr, ctx);
  if (!pb.firstCarrier) pb.firstCarrier = &s;
  if (streamDelay != 0) warning(&ctx, 10, s.pid, programNumber);
}

void buildProgram(MuxContext &ctx, ProgramRecord &p, int index, ProgramBuild &pb) {
  SmoothingBuffer *buffer = makeSmoothingBuffer(ctx, p.SmoothingRate, p.SmoothingSize, p.ProgramNumber);
  p.LibrarySlot = buffer;
  pb.pcr.pcrPid = static_cast<uint16_t>(p.PIDWord & PROG_PCR_PID_MASK);
  pb.pcr.intervalMs = effectivePcrInterval(p.PCRInterval);
  pb.pcr.onPesStart = p.FlagsWord & PROG_PCR_ON_PES_START;
  pb.pcr.buffer = buffer;
  pb.pcr.pidWord = &p.PIDWord;
  // Only the first program can be terminated: its first video and all its audio streams are marked
  // for the cut, and ctx.terminatedStream is that video or, in a program without video, the first
  // audio.
  const bool terminatedProgram = ctx.terminate && index == 0;
  const bool hasVideo = p.VideoStreams[0] != nullptr;

  // Entries are read up to the first null pointer, so a stream placed after a gap is ignored.
  for (int i = 0; i < PLEX_MAX_VIDEO_STREAMS && p.VideoStreams[i]; ++i) {
    VideoStreamRecord &rec = *p.VideoStreams[i];
    EsCreateArgs args{index, i, terminatedProgram && i == 0, &ctx.alignmentOffset};
    auto s = createVideoStream(ctx, rec, args);
    s->programIndex = index;
    s->terminated = args.terminated;
    if (args.terminated) ctx.terminatedStream = s.get();
    checkOwnPcr(ctx, pb, *s, rec.StreamDelay, p.ProgramNumber);
    pb.streams.push_back(std::move(s));
  }
  for (int i = 0; i < PLEX_MAX_AUDIO_STREAMS && p.AudioStreams[i]; ++i) {
    AudioStreamRecord &rec = *p.AudioStreams[i];
    EsCreateArgs args{index, i, terminatedProgram, &ctx.alignmentOffset};
    auto s = createAudioStream(ctx, rec, args);
    s->programIndex = index;
    s->terminated = args.terminated;
    if (terminatedProgram && !hasVideo && i == 0) ctx.terminatedStream = s.get();
    checkOwnPcr(ctx, pb, *s, rec.StreamDelay, p.ProgramNumber);
    pb.streams.push_back(std::move(s));
  }
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && p.ProgramDataStreams[i]; ++i)
    pb.streams.push_back(createDataStream(ctx, *p.ProgramDataStreams[i], index));
}

// Frames N of the duration (Hours..Seconds), before Frames is added.
double durationFrames(MuxContext &ctx, const MuxDuration &d, double seconds) {
  // A 900900-tick frame period and 60 seconds give 1798.2, cut to 1798 frames; the other rule
  // rounds a frame rate of 29.97 to 30 and gives 1800.
  if (d.ExactFrameRate && ctx.framePeriod > 0) return std::trunc(seconds * kTicksPerSecond / ctx.framePeriod);
  // Without a frame period the exact rule has nothing to divide by; both rules then count 30 per second.
  double f = ctx.frameRate > 0 ? std::trunc(ctx.frameRate + 0.5) : 30;
  if (d.ExactFrameRate) f = 30;
  return f * seconds;
}

// The whole duration, Frames included, in seconds at the frame rate the count uses.
double durationSeconds(const MuxContext &ctx, const MuxDuration &d, double seconds) {
  double fps = ctx.frameRate > 0 ? std::trunc(ctx.frameRate + 0.5) : 30;
  if (d.ExactFrameRate) fps = ctx.framePeriod > 0 ? kTicksPerSecond / ctx.framePeriod : 30;
  return seconds + d.Frames / fps;
}

// Turns the duration into a packet limit or, in terminated mode, into a frame count for
// setUpTermination, which runs even when the duration is all zero. Needs the final transport rate
// and the frame period left by the streams, so it comes last in buildContext.
void applyDuration(MuxContext &ctx, MuxStream *firstCarrier) {
  const MuxDuration &d = ctx.duration;
  const bool given = d.Hours || d.Minutes || d.Seconds || d.Frames;
  double frames = 0;
  if (given) {
    double seconds = (static_cast<double>(d.Hours) * 60 + d.Minutes) * 60 + d.Seconds;
    // Frames count too: a Frames field of 2^31 - 1 would otherwise make a run of years.
    const double total = durationSeconds(ctx, d, seconds);
    // Exactly 24 hours passes; one frame more is refused.
    if (total > 86400) fatal(&ctx, 51, kNoPid);
    if (total < 1) {
      char text[120];
      std::snprintf(text, sizeof text, "Duration = %02d:%02d:%02d:%02d, must be 1 second to 24 hours",
                    d.Hours, d.Minutes, d.Seconds, d.Frames);
      fatalWithText(&ctx, kValueOutOfRange, kNoPid, text);
    }
    frames = durationFrames(ctx, d, seconds) + d.Frames;
    if (!ctx.terminate) {
      // Ticks of the whole duration times bit/s, over packet bits times 27 MHz: 1800 frames of
      // 900900 ticks at 1504000 bit/s give 60060 packets. Without a frame period 30 frames per
      // second are assumed, and 45120 is 1504 bits times 30.
      double limit = ctx.framePeriod > 0
                         ? std::trunc(frames * ctx.framePeriod * ctx.transportRate / kPacketBitsTicks)
                         : std::trunc(frames * ctx.transportRate / 45120.0);
      ctx.packetLimit = static_cast<int64_t>(std::max(limit, 0.0));
    }
  }
  if (ctx.terminate) setUpTermination(ctx, frames, firstCarrier);
}

// The order matters: numbers are checked before they are used, programs are built before the PSI,
// which takes their smoothing buffers, and the stream list is filled before PCR carriers are
// assigned from the context.
void buildContext(MuxContext &ctx, MuxConfig &cfg) {
  checkConfigNumbers(ctx, cfg);
  readTransportFields(ctx, cfg);
  reportIllegalPids(ctx, cfg);

  std::vector<std::unique_ptr<MuxStream>> transportData;
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && cfg.DataStreams[i]; ++i)
    transportData.push_back(createDataStream(ctx, *cfg.DataStreams[i], -1));

  std::vector<ProgramBuild> programs;
  int index = 0;
  for (ProgramRecord *p = cfg.Programs; p; p = p->Next, ++index) {
    programs.emplace_back();
    buildProgram(ctx, *p, index, programs.back());
  }

  std::vector<std::unique_ptr<MuxStream>> psi;
  if (cfg.PSIFlags & PSI_GENERATE_PSI) {
    std::vector<SmoothingBuffer *> buffers;
    // One entry per program in configuration order, null where the program has no smoothing
    // buffer.
    for (auto &pb : programs) buffers.push_back(pb.pcr.buffer);
    psi = buildPsiStreams(ctx, cfg, buffers);
  }

  // List order: PSI, transport-level data, each program's streams, then PCR-only streams.
  for (auto &s : psi) ctx.streams.push_back(std::move(s));
  for (auto &s : transportData) ctx.streams.push_back(std::move(s));
  for (auto &pb : programs)
    for (auto &s : pb.streams) ctx.streams.push_back(std::move(s));

  index = 0;
  for (auto &pb : programs) {
    // Programs whose PCRPID matched one of their own video or audio streams were handled while
    // being built. For the others a carrier is looked for now, and a PCR-only stream is appended
    // when none is found.
    if (!pb.pcr.carried) {
      pb.firstCarrier = assignPcrCarriers(ctx, pb.pcr);
      if (!pb.firstCarrier) pb.firstCarrier = appendPcrOnlyStream(ctx, pb.pcr, index);
    }
    ++index;
  }

  // Summed after PCR-only streams are appended, so their rate counts. With no configured rate,
  // streams totalling 4000000 bit/s give 4015000; a configured rate below the sum is kept and the
  // shortfall reported, capped at 2^31 - 1 to fit the 32-bit argument.
  double sum = 0;
  for (auto &s : ctx.streams) sum += s->rate;
  if (ctx.transportRate == 0) {
    ctx.transportRate = sum + 15000;
  } else if (ctx.transportRate < sum) {
    warning(&ctx, 11, kNoPid, static_cast<int32_t>(std::min(sum - ctx.transportRate, 2147483647.0)));
  }
  checkBuiltRates(ctx);
  applyDuration(ctx, programs.empty() ? nullptr : programs.front().firstCarrier);
}

}  // namespace

// The unique_ptr frees a half-built context when buildContext throws; ownership passes to the
// caller only on success.
MuxContext *createContext(MuxConfig &cfg) {
  auto ctx = std::make_unique<MuxContext>();
  buildContext(*ctx, cfg);
  return ctx.release();
}

}  // namespace plex
