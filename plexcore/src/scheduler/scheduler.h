// The packet loop: one packet slot per pass, earliest deadline first.
#pragma once
#include "core/mux_types.h"
#include "scheduler/clock_time.h"

namespace plex {

enum class LoopResult { kPassLimit, kEnded };

// Runs passes until the pass limit, the packet limit, a stop request or the end of every stream.
LoopResult runLoop(MuxContext &ctx);
// True when every stream has finished (psiOnly: every PSI stream).
inline bool streamsFinished(const MuxContext &ctx, bool psiOnly) {
  for (const auto &s : ctx.streams)
    if (!s->finished && (s->isPsi || !psiOnly)) return false;
  return true;
}

// Picks the stream for this slot (null: none may send), applying the selection rule and tie-breaks:
// of the streams ready at `now` the earliest deadline (the first in list order among equals); once
// every PSI stream has finished, a ready stream that sends when ready goes first (the earliest
// ready). It runs once a packet, so it is inline in the loop, and the two "finished" tests, which
// need every stream, run only where they can change the answer: the PSI one when a stream that
// sends when ready is ready, the other when the stream picked has finished or there is none.
[[gnu::always_inline]] inline MuxStream *selectStream(MuxContext &ctx, bool &allFinished) {
  MuxStream *best = nullptr;
  MuxStream *priority = nullptr;
  const AtOrBefore readyBy(ctx.now);
  for (const auto &sp : ctx.streams) {
    MuxStream *s = sp.get();
    if (s->exhausted || !readyBy(s->ready)) continue;
    if (!best || clockLess(s->deadline, best->deadline)) best = s;
    if (s->sendWhenReady && (!priority || clockLess(s->ready, priority->ready))) priority = s;
  }
  if (priority && streamsFinished(ctx, true)) best = priority;
  allFinished = (!best || best->finished) && streamsFinished(ctx, false);
  return best;
}
// Leaky-bucket update at `now`; true when a 188-byte packet may not enter.
bool smoothingBlocked(SmoothingBuffer &b, const ClockTime &now, double transportRate);

}  // namespace plex
