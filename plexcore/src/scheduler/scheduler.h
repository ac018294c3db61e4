// The packet loop: one packet slot per pass, earliest deadline first.
#pragma once
#include "core/mux_types.h"

namespace plex {

enum class LoopResult { kPassLimit, kEnded };

// Runs passes until the pass limit, the packet limit, a stop request or the end of every stream.
LoopResult runLoop(MuxContext &ctx);
// Picks the stream for this slot (null: none may send), applying the selection rule and tie-breaks.
MuxStream *selectStream(MuxContext &ctx, bool &allFinished);
// Leaky-bucket update at `now`; true when a 188-byte packet may not enter.
bool smoothingBlocked(SmoothingBuffer &b, const ClockTime &now, double transportRate);

}  // namespace plex
