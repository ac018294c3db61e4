// Where a terminated audio stream ends: the test run at the end of every frame.
#pragma once
#include <cstdint>

#include "core/mux_types.h"

namespace plex::audio {

struct AudioCutInput {
  double nextPts = 0;           // ticks: the PTS the following frame would get
  int32_t bytesToFrameEnd = 0;  // from the ring's read position to the end of the frame just completed
  int32_t pendingFrames = 0;    // frames parsed and not yet packetised
  int32_t unitsPerPes = 1;
};

// True when the stream should end after the frame just completed: the next frame would be presented
// at or after the end time, or the packets left before the limit cannot carry more than the bytes
// already due (with a margin for PES headers). Only tested while fewer than 10000 packets remain.
bool audioCutDue(const MuxContext &ctx, const MuxStream &s, const AudioCutInput &in);

}  // namespace plex::audio
