// Operations the producers share: timing, PCR insertion, discontinuity, stuffing, the null packet.
#pragma once
#include <cstdint>

#include "core/mux_types.h"

namespace plex {

// The 188-byte null packet at the start of a zero-filled 512-byte area.
extern const uint8_t kNullPacket[kMaxPacketSize];
inline bool isNullPacket(const uint8_t *packet) { return ((packet[1] & 0x1F) << 8 | packet[2]) == 0x1FFF; }
void copyNullPacket(uint8_t *packet);

// ready <- deadline; deadline <- ready + packet interval.
void advanceStream(MuxStream &s);
// Timing at creation: packet interval from the rate, ready at delay90k x 300 + StartTime + 1.
void initStreamTiming(MuxStream &s, const MuxContext &ctx, double delay90k);
void setStreamRate(MuxStream &s, double rate);

// Four-byte header: sync, priority and PID (with payload_unit_start when asked), payload only and
// the next continuity counter. Returns 4.
int writePacketHeader(MuxStream &s, uint8_t *packet, bool payloadStart);
// Returns the bytes added after the header (8 for a PCR adaptation field) or 0.
int insertPcr(MuxStream &s, const ClockTime &time, uint8_t *packet, bool useTime);
int forcePcr(MuxStream &s, const ClockTime &time, uint8_t *packet);
int insertDiscontinuity(MuxStream &s, uint8_t *packet);
// A held slot gives its continuity counter back (and rewrites it in the header).
void restoreContinuity(MuxStream &s, uint8_t *packet);
inline bool hasAdaptationField(const uint8_t *packet) { return (packet[3] & 0x20) != 0; }
// Adds n bytes of adaptation-field stuffing before the payload; bytes already written after the
// adaptation field move back by n. `used` is the packet's bytes used so far; returns the new count.
int stuffPacket(uint8_t *packet, int used, int n);
// Turns a packet whose slot is held into an adaptation-only packet (length 183, 0xFF after the
// flags and any PCR), keeping the header's adaptation field content; clears payload_unit_start.
void makeAdaptationOnly(uint8_t *packet);

// Applies the PES flag bits of a stream record (PES_priority .. original_or_copy, random access,
// priority, discontinuity, send when ready).
void takeEsStreamFlags(MuxStream &s, uint32_t flags);

// Creates a smoothing buffer owned by the context when both size and rate are non-zero.
SmoothingBuffer *makeSmoothingBuffer(MuxContext &ctx, int32_t rate, int32_t size, int32_t tag);

}  // namespace plex
