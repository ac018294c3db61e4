/*
 * Works out where a terminated multiplex ends: a packet count, an end time and a small PCR
 * correction that hides the rounding to whole packets.
 */
#include "termination/termination.h"

#include <cmath>
#include <cstdlib>

#include "core/es_streams.h"
#include "messages/messages.h"

namespace plex {

// Returns the first multiple of the frame period, from prerollFrames on, that is not before
// startTicks.
double roundTerminatedStart(MuxContext &ctx, double startTicks) {
  const double p = ctx.framePeriod;
  if (!(p > 0)) return startTicks;
  int32_t k = ctx.prerollFrames;
  while (k * p < startTicks) {
    if (k > 60) fatal(&ctx, 45, kNoPid);
    ++k;
  }
  return k * p;
}

void setUpTermination(MuxContext &ctx, double frames, MuxStream *firstCarrier) {
  const double p = ctx.framePeriod;
  if (!(p > 0)) fatal(&ctx, 44, kNoPid);
  const double rate = ctx.transportRate;
  const double end = frames * p;
  // Bits sent by the end, rounded to about the nearest 1504-bit packet: one second at 1504000 bits
  // per second gives 1000.
  double limit = std::trunc((end * rate / kTicksPerSecond + 750.2) / 1504.0);
  if (!(limit >= 1)) fatal(&ctx, 40, kNoPid);
  if (!ctx.terminatedStream) fatal(&ctx, 44, kNoPid);
  ctx.packetLimit = static_cast<int64_t>(limit);
  if (firstCarrier) {
    const double L = static_cast<double>(ctx.packetLimit);
    // The rounding error is shared out per packet; stampPcr multiplies it by the packet number, so
    // after L packets the whole error is made up.
    firstCarrier->pcrCorrection = (end - L * 1504.0 / rate * kTicksPerSecond) / L;
    firstCarrier->pcrCorrectionOn = true;
    double deviationHz = std::fabs(rate * firstCarrier->pcrCorrection / 1504.0);
    if (deviationHz > 810)
      warning(&ctx, 12, kNoPid, static_cast<int32_t>(std::min(deviationHz, 2147483647.0)));
  }
  ctx.endTime = ctx.startTimeTicks + end + ctx.prerollFrames * p - 1;
}

}  // namespace plex
