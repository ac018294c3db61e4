#include "audio/audio_cut.h"

#include "scheduler/clock_time.h"

namespace plex::audio {

namespace {
constexpr int32_t kCutWindowPackets = 10000;
constexpr double kPayloadBytes = 184.0;
constexpr double kPcrBytes = 8.0;
// Slack for a slot that comes up to one packet interval late and for the last packet's stuffing.
constexpr double kMarginBytes = 2 * 184.0;
constexpr double kPesHeaderBytes = 14.0;
}  // namespace

double transportEndTicks(const MuxContext &ctx) {
  return ctx.endTime + 1 - ctx.prerollFrames * ctx.framePeriod;
}

double audioCutBudget(const MuxContext &ctx, const MuxStream &s, int64_t remaining) {
  const double share = s.rate / ctx.transportRate;
  double bytes = static_cast<double>(remaining) * kPayloadBytes * share;
  if (s.carriesPcr && s.pcrIntervalMs > 0) {
    // A packet that carries the PCR has 8 bytes less room for the stream.
    const double seconds = static_cast<double>(remaining) * 1504.0 / ctx.transportRate;
    bytes -= seconds * 1000.0 / s.pcrIntervalMs * kPcrBytes;
  }
  return bytes - kMarginBytes;
}

bool audioCutDue(const MuxContext &ctx, const MuxStream &s, const AudioCutInput &in) {
  if (ctx.packetLimit <= 0 || !(ctx.transportRate > 0)) return false;
  // The end time holds however far ahead the frames are parsed.
  if (clockCompare(clockFromTicks(in.nextPts), clockFromTicks(ctx.endTime)) >= 0) return true;
  // Frames presented after the last packet (a preroll moves the end time past it) must all be in the
  // decoder buffer by then; the next frame is taken to be as large as this one.
  if (clockCompare(clockFromTicks(in.nextPts), clockFromTicks(transportEndTicks(ctx))) >= 0 &&
      in.bytesPresentedAfterTransportEnd + in.frameSize > in.bufferSize - kMarginBytes)
    return true;
  const int64_t remaining = static_cast<int64_t>(ctx.packetLimit) - ctx.packetsWritten;
  if (remaining >= kCutWindowPackets) return false;
  const double due =
      in.bytesToFrameEnd + in.pendingFrames * kPesHeaderBytes / (in.unitsPerPes > 0 ? in.unitsPerPes : 1);
  return audioCutBudget(ctx, s, remaining) <= due;
}

}  // namespace plex::audio
