#include "audio/audio_cut.h"

#include "scheduler/clock_time.h"

namespace plex::audio {

namespace {
constexpr int32_t kCutWindowPackets = 10000;
}

bool audioCutDue(const MuxContext &ctx, const MuxStream &s, const AudioCutInput &in) {
  if (ctx.packetLimit <= 0) return false;
  const int64_t remaining = static_cast<int64_t>(ctx.packetLimit) - ctx.packetsWritten;
  if (remaining >= kCutWindowPackets) return false;
  if (clockCompare(clockFromTicks(in.nextPts), clockFromTicks(ctx.endTime)) >= 0) return true;
  const double budget = static_cast<double>(remaining) * 184.0 * s.rate * 0.8 / ctx.transportRate;
  const double due = in.bytesToFrameEnd + in.pendingFrames * 14.0 / (in.unitsPerPes > 0 ? in.unitsPerPes : 1);
  return budget <= due;
}

}  // namespace plex::audio
