// Operations the producers share: timing, PCR insertion, discontinuity, stuffing, the null packet.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/mux_types.h"

namespace plex {

// The 188-byte null packet at the start of a zero-filled 512-byte area.
extern const uint8_t kNullPacket[kMaxPacketSize];
inline bool isNullPacket(const uint8_t *packet) { return ((packet[1] & 0x1F) << 8 | packet[2]) == 0x1FFF; }
inline void copyNullPacket(uint8_t *packet) { std::memcpy(packet, kNullPacket, kTsPacketSize); }

// ready <- deadline; deadline <- ready + packet interval.
inline void advanceStream(MuxStream &s) {
  s.ready = s.deadline;
  s.deadline = clockAdd(s.ready, s.packetInterval);
}
// Timing at creation: packet interval from the rate, ready at delay90k x 300 + StartTime + 1.
void initStreamTiming(MuxStream &s, const MuxContext &ctx, double delay90k);
void setStreamRate(MuxStream &s, double rate);

// Four-byte header: sync, priority and PID (with payload_unit_start when asked), payload only and
// the next continuity counter. Returns 4.
inline int writePacketHeader(MuxStream &s, uint8_t *packet, bool payloadStart) {
  s.continuityCounter = (s.continuityCounter + 1) & 0x0F;
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>((s.transportPriority ? 0x20 : 0) | (payloadStart ? 0x40 : 0) | (s.pid >> 8));
  packet[2] = static_cast<uint8_t>(s.pid & 0xFF);
  packet[3] = static_cast<uint8_t>(0x10 | s.continuityCounter);
  return 4;
}
// The PCR's adaptation field once it is due at t; returns 8.
int addPcrField(MuxStream &s, const ClockTime &t, uint8_t *packet);
// Returns the bytes added after the header (8 for a PCR adaptation field) or 0. Most packets carry
// none: that test stays inline.
inline int insertPcr(MuxStream &s, const ClockTime &time, uint8_t *packet, bool useTime) {
  s.pcrInPacket = false;
  if (!s.carriesPcr) return 0;
  const ClockTime &t = useTime ? time : s.ready;
  if (clockLess(t, s.nextPcr)) return 0;
  return addPcrField(s, t, packet);
}
int forcePcr(MuxStream &s, const ClockTime &time, uint8_t *packet);
// The discontinuity flag of the stream's first packet; returns the bytes added.
int addDiscontinuityFlag(MuxStream &s, uint8_t *packet);
inline int insertDiscontinuity(MuxStream &s, uint8_t *packet) {
  return s.discontinuityPending ? addDiscontinuityFlag(s, packet) : 0;
}
// A held slot gives its continuity counter back (and rewrites it in the header).
inline void restoreContinuity(MuxStream &s, uint8_t *packet) {
  s.continuityCounter = (s.continuityCounter - 1) & 0x0F;
  packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | s.continuityCounter);
}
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
