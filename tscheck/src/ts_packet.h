// Field access on one 188-byte transport packet (ISO/IEC 13818-1 2.4.3.2 and 2.4.3.4).
#pragma once
#include <cstdint>

namespace tscheck {

constexpr int kPacketBytes = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr int kNullPid = 0x1FFF;

inline int pidOf(const uint8_t *p) {
  return (p[1] & 0x1F) << 8 | p[2];
}
inline bool transportError(const uint8_t *p) {
  return p[1] & 0x80;
}
inline bool unitStart(const uint8_t *p) {
  return p[1] & 0x40;
}
inline int scrambling(const uint8_t *p) {
  return p[3] >> 6;
}
inline bool hasAdaptation(const uint8_t *p) {
  return p[3] & 0x20;
}
inline bool hasPayload(const uint8_t *p) {
  return p[3] & 0x10;
}
inline int continuityCounter(const uint8_t *p) {
  return p[3] & 0x0F;
}
inline int adaptationLength(const uint8_t *p) {
  return hasAdaptation(p) ? p[4] : -1;
}

// Where the payload starts, or kPacketBytes when there is none (also for an adaptation field that
// claims more bytes than the packet has).
inline int payloadOffset(const uint8_t *p) {
  if (!hasPayload(p)) return kPacketBytes;
  if (!hasAdaptation(p)) return 4;
  int at = 5 + p[4];
  return at > kPacketBytes ? kPacketBytes : at;
}

inline bool discontinuityIndicator(const uint8_t *p) {
  return hasAdaptation(p) && p[4] >= 1 && (p[5] & 0x80);
}

// The PCR in 27 MHz ticks (base x 300 + extension), when the adaptation field carries one.
inline bool readPcr(const uint8_t *p, int64_t &pcr) {
  if (!hasAdaptation(p) || p[4] < 7 || !(p[5] & 0x10)) return false;
  const uint8_t *f = p + 6;
  int64_t base =
      int64_t(f[0]) << 25 | int64_t(f[1]) << 17 | int64_t(f[2]) << 9 | int64_t(f[3]) << 1 | f[4] >> 7;
  int64_t ext = (f[4] & 1) << 8 | f[5];
  pcr = base * 300 + ext;
  return true;
}

// PCR and PTS values wrap after 2^33 periods of 90 kHz.
constexpr int64_t kClockWrap = (int64_t(1) << 33) * 300;

// b - a on the wrapping clock, as the nearer of the two directions.
inline int64_t wrapDiff(int64_t b, int64_t a) {
  int64_t d = (b - a) % kClockWrap;
  if (d < 0) d += kClockWrap;
  if (d > kClockWrap / 2) d -= kClockWrap;
  return d;
}

}  // namespace tscheck
