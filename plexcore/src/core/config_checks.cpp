#include "core/config_checks.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "messages/messages.h"

namespace plex {
namespace {

constexpr double kMinRepetition = 0.001;  // once in 1000 seconds
constexpr double kMaxRepetition = 1000;
constexpr int32_t kMaxPrerollFrames = 61;
constexpr int32_t kMaxPcrIntervalMs = 1000;
constexpr int32_t kMaxOutBufPackets = 100000;  // 51 MB of output block at 512-byte packets

[[noreturn]] void outOfRange(MuxContext &ctx, int pid, const char *field, double value,
                             const char *accepted) {
  char text[200];
  std::snprintf(text, sizeof text, "%s = %g, %s", field, value, accepted);
  fatalWithText(&ctx, kValueOutOfRange, pid, text);
}

bool within(double v, double low, double high) {
  return std::isfinite(v) && v >= low && v <= high;
}

void checkRate(MuxContext &ctx, int pid, double rate, const char *accepted) {
  if (rate != 0 && !within(rate, kMinRate, kMaxRate)) outOfRange(ctx, pid, "Rate", rate, accepted);
}

// Zero for either value means "no buffer"; a buffer that exists leaks at a usable rate.
void checkSmoothing(MuxContext &ctx, int pid, int32_t rate, int32_t size) {
  if (size < 0) outOfRange(ctx, pid, "SmoothingSize", size, "must not be negative");
  if (rate < 0 || (rate > 0 && size > 0 && rate < kMinRate))
    outOfRange(ctx, pid, "SmoothingRate", rate, "must be 0 (no buffer) or at least 1000 bps");
}

void checkStreamDelay(MuxContext &ctx, int pid, int32_t delay) {
  if (delay < 0) fatal(&ctx, 5, pid, delay);
}

int pidOf(uint32_t streamFlags) {
  return static_cast<int>(streamFlags & SF_PID_MASK);
}

// A start before the clock's zero wraps to the far end of the 2^33-period clock: the stream would wait
// most of a day, writing nothing but the other streams and nulls.
void checkStartOffset(MuxContext &ctx, int pid, int32_t offset) {
  if (offset < 0) outOfRange(ctx, pid, "StartOffset", offset, "must not be negative");
}

void checkVideo(MuxContext &ctx, const VideoStreamRecord &v) {
  const int pid = pidOf(v.StreamFlags);
  checkRate(ctx, pid, v.Rate, "must be 0 (the sequence header's) or 1000 to 1e+09 bps");
  checkSmoothing(ctx, pid, v.SmoothingRate, v.SmoothingSize);
  checkStreamDelay(ctx, pid, v.StreamDelay);
  checkStartOffset(ctx, pid, v.StartOffset);
}

void checkAudio(MuxContext &ctx, const AudioStreamRecord &a) {
  const int pid = pidOf(a.StreamFlags);
  checkRate(ctx, pid, a.Rate, "must be 0 (the frame header's) or 1000 to 1e+09 bps");
  checkSmoothing(ctx, pid, a.SmoothingRate, a.SmoothingSize);
  checkStreamDelay(ctx, pid, a.StreamDelay);
  checkStartOffset(ctx, pid, a.StartOffset);
  if (a.SkipFrames < 0) fatal(&ctx, 8, pid, a.SkipFrames);
}

// A Rate of 0 or less (or not a number) stays fatal 4 when the stream is created.
void checkData(MuxContext &ctx, const DataStreamRecord &d) {
  if (d.Rate > 0 && !within(d.Rate, kMinRate, kMaxRate))
    outOfRange(ctx, kNoPid, "Rate", d.Rate, "a data stream takes 1000 to 1e+09 bps");
  checkSmoothing(ctx, kNoPid, d.SmoothingRate, d.SmoothingSize);
  checkStreamDelay(ctx, kNoPid, d.StreamDelay);
}

void checkProgram(MuxContext &ctx, const ProgramRecord &p) {
  checkSmoothing(ctx, kNoPid, p.SmoothingRate, p.SmoothingSize);
  // A PCR a second apart is no use as a clock reference; far longer periods overflow the clock.
  if (p.PCRInterval > kMaxPcrIntervalMs)
    outOfRange(ctx, kNoPid, "PCRInterval", p.PCRInterval,
               "must be at most 1000 milliseconds (0 or less: 40)");
  for (int i = 0; i < PLEX_MAX_VIDEO_STREAMS && p.VideoStreams[i]; ++i) checkVideo(ctx, *p.VideoStreams[i]);
  for (int i = 0; i < PLEX_MAX_AUDIO_STREAMS && p.AudioStreams[i]; ++i) checkAudio(ctx, *p.AudioStreams[i]);
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && p.ProgramDataStreams[i]; ++i)
    checkData(ctx, *p.ProgramDataStreams[i]);
}

// Values at or above zero are checked by the PSI builder (fatal 41 and 42).
void checkRepetition(MuxContext &ctx, int pid, const char *field, double value) {
  if (value > 0 && !within(value, kMinRepetition, kMaxRepetition))
    outOfRange(ctx, pid, field, value, "must be 0.001 to 1000 per second");
}

void checkDurationFields(MuxContext &ctx, const MuxDuration &d) {
  if (d.Hours < 0 || d.Minutes < 0 || d.Seconds < 0 || d.Frames < 0) fatal(&ctx, 43, kNoPid);
}

bool reservedOrNull(int pid) {
  return pid <= 0x000F || pid == 0x1FFF;
}
int pmtPidOf(const ProgramRecord &p) {
  return static_cast<int>((p.PIDWord & PROG_PMT_PID_MASK) >> PROG_PMT_PID_SHIFT);
}

}  // namespace

void checkConfigNumbers(MuxContext &ctx, const MuxConfig &cfg) {
  if (cfg.OutBufPackets > kMaxOutBufPackets)
    outOfRange(ctx, kNoPid, "OutBufPackets", cfg.OutBufPackets, "must be at most 100000 packets");
  if (cfg.TransportRate != 0 && !within(cfg.TransportRate, kMinRate, kMaxRate))
    outOfRange(ctx, kNoPid, "TransportRate", cfg.TransportRate, "must be 0 (automatic) or 1000 to 1e+09 bps");
  if (!std::isfinite(cfg.StartTime))
    outOfRange(ctx, kNoPid, "StartTime", cfg.StartTime, "must be a clock value in 27 MHz ticks");
  if (cfg.TransportDelay < 0)
    outOfRange(ctx, kNoPid, "TransportDelay", cfg.TransportDelay, "must not be negative");
  if (cfg.PSIFlags & PSI_GENERATE_PSI) {
    checkRepetition(ctx, 0, "PSIPATrep", cfg.PSIPATrep);
    checkRepetition(ctx, kNoPid, "PSIPMTrep", cfg.PSIPMTrep);
  }
  if (cfg.Terminate && (cfg.PrerollFrames < 0 || cfg.PrerollFrames > kMaxPrerollFrames))
    outOfRange(ctx, kNoPid, "PrerollFrames", cfg.PrerollFrames, "must be 0 to 61 frame periods");
  checkDurationFields(ctx, cfg.Duration);
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && cfg.DataStreams[i]; ++i) checkData(ctx, *cfg.DataStreams[i]);
  for (const ProgramRecord *p = cfg.Programs; p; p = p->Next) checkProgram(ctx, *p);
}

void reportIllegalPids(MuxContext &ctx, const MuxConfig &cfg) {
  const bool psi = cfg.PSIFlags & PSI_GENERATE_PSI;
  std::vector<bool> pmtPids(0x2000, false), esPids(0x2000, false);
  for (const ProgramRecord *p = cfg.Programs; p; p = p->Next) {
    if (!psi) continue;
    const int pmt = pmtPidOf(*p);
    if (reservedOrNull(pmt)) warning(&ctx, 17, kNoPid, pmt);
    pmtPids[pmt] = true;
  }
  // An elementary stream may not sit on a reserved PID, the null PID, a PMT PID or another stream's PID.
  auto checkEs = [&](int pid) {
    if (reservedOrNull(pid) || (psi && pmtPids[pid]) || esPids[pid]) warning(&ctx, 19, kNoPid, pid);
    esPids[pid] = true;
  };
  for (const ProgramRecord *p = cfg.Programs; p; p = p->Next) {
    const int pcr = static_cast<int>(p->PIDWord & PROG_PCR_PID_MASK);
    if (reservedOrNull(pcr)) warning(&ctx, 18, kNoPid, pcr);
    for (int i = 0; i < PLEX_MAX_VIDEO_STREAMS && p->VideoStreams[i]; ++i)
      checkEs(pidOf(p->VideoStreams[i]->StreamFlags));
    for (int i = 0; i < PLEX_MAX_AUDIO_STREAMS && p->AudioStreams[i]; ++i)
      checkEs(pidOf(p->AudioStreams[i]->StreamFlags));
    // A data stream's packets keep their own PIDs; the record's PID matters only where the PMT lists it.
    for (int i = 0; i < PLEX_MAX_DATA_STREAMS && p->ProgramDataStreams[i]; ++i)
      if (p->ProgramDataStreams[i]->StreamType != 0) checkEs(pidOf(p->ProgramDataStreams[i]->StreamFlags));
  }
}

void checkBuiltRates(MuxContext &ctx) {
  double sendWhenReady = 0;
  for (const auto &s : ctx.streams) {
    if (!within(s->rate, 0, kMaxRate))
      outOfRange(ctx, s->pid, "Rate", s->rate, "a stream takes at most 1e+09 bps");
    if (s->sendWhenReady) sendWhenReady += s->rate;
    // A PSI or data stream carrying the PCR sends its PCR packets whenever they are due, like those.
    else if (s->pcrSlots && s->pcrIntervalMs > 0)
      sendWhenReady += 1504000.0 / s->pcrIntervalMs;
  }
  if (!within(ctx.transportRate, kMinRate, kMaxRate))
    outOfRange(ctx, kNoPid, "TransportRate", ctx.transportRate, "the streams' sum + 15000 exceeds 1e+09 bps");
  // Tables and PCR-only packets repeat for as long as the multiplex runs. A smoothing buffer that gates
  // them must drain faster than they arrive, or they keep it full and what else it gates never ends.
  for (const auto &buffer : ctx.buffers) {
    double repeating = 0;
    for (const auto &s : ctx.streams)
      if (s->kind == kKindPsi && (s->esBuffer == buffer.get() || s->programBuffer == buffer.get()))
        repeating += s->rate;
    if (repeating > 0 && buffer->leakRate <= repeating) {
      char accepted[120];
      std::snprintf(accepted, sizeof accepted,
                    "must be above the %.0f bps of the tables and PCRs it also carries", repeating);
      outOfRange(ctx, kNoPid, "SmoothingRate", buffer->leakRate, accepted);
    }
  }
  // Streams that send when ready go first whenever they are ready: at or above the transport rate
  // they are always ready, take every slot and the other streams never end.
  if (sendWhenReady >= ctx.transportRate) {
    char accepted[120];
    std::snprintf(accepted, sizeof accepted, "must be above the %.0f bps of the streams that send when ready",
                  sendWhenReady);
    outOfRange(ctx, kNoPid, "TransportRate", ctx.transportRate, accepted);
  }
}

double reduceStartTime(double ticks) {
  double t = std::fmod(ticks, kWrapTicks);
  if (t < 0) t += kWrapTicks;
  return t < kWrapTicks ? t : 0.0;
}

}  // namespace plex
