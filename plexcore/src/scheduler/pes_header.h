// PES header of the video and audio producers.
#pragma once
#include <cstdint>

#include "core/mux_types.h"

namespace plex {

enum class PesTimestamps { kNone, kPts, kPtsDts };

// Writes the header at `out`: 00 00 01, stream_id, PES_packet_length 0, 0x80 | the four flags,
// PTS_DTS_flags, header data length and the timestamps (ticks / 300 modulo 2^33).
// Returns its length: 9, 14 or 19.
int writePesHeader(const MuxStream &s, uint8_t *out, PesTimestamps ts, double ptsTicks, double dtsTicks);
// Five timestamp bytes with the given 4-bit prefix and marker bits.
void writeTimestamp(uint8_t *out, uint8_t prefix, double ticks);
// Inverse of writeTimestamp, for tests and parsers: the 33-bit value.
uint64_t readTimestamp(const uint8_t *in);

}  // namespace plex
