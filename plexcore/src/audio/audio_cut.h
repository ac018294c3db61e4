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
  // Bytes of the frames up to this one that are presented at or after the transport's last packet.
  int64_t bytesPresentedAfterTransportEnd = 0;
  int32_t bufferSize = 0;  // the decoder buffer
  int32_t frameSize = 0;   // of the frame just completed
};

// True when the stream should end after the frame just completed: the next frame would be presented
// at or after the end time, or with it the frames presented after the last packet would not fit in
// the decoder buffer, or (while fewer than 10000 packets remain) the packets left before the limit cannot
// carry the bytes already due with their PES headers.
bool audioCutDue(const MuxContext &ctx, const MuxStream &s, const AudioCutInput &in);

// Payload bytes the stream can still send in `remaining` packets of the transport at its own rate,
// less its PCRs and a margin of two packets.
double audioCutBudget(const MuxContext &ctx, const MuxStream &s, int64_t remaining);

// The decoder's clock at the last packet: the end time without the preroll.
double transportEndTicks(const MuxContext &ctx);

}  // namespace plex::audio
