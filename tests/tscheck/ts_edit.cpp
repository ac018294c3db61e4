/*
 * Reads and rewrites header fields of 188-byte transport packets in the caller's buffer, so packet
 * count and positions stay the same. The stream-wide functions walk whole packets and ignore a
 * partial one at the end. packetSeconds and findPacket share a rate drawn from the first and last
 * PCR, worked out afresh on each call.
 */
#include "ts_edit.h"

namespace tscheck_test {

int pidOf(const uint8_t *p) {
  return (p[1] & 0x1F) << 8 | p[2];
}

bool hasPcr(const uint8_t *p) {
  return (p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10);
}

int64_t pcrOf(const uint8_t *p) {
  const uint8_t *f = p + 6;
  int64_t base =
      int64_t(f[0]) << 25 | int64_t(f[1]) << 17 | int64_t(f[2]) << 9 | int64_t(f[3]) << 1 | f[4] >> 7;
  return base * 300 + ((f[4] & 1) << 8 | f[5]);
}

// Sets neither the PCR flag nor the field length, so the packet must already satisfy hasPcr.
void setPcr(uint8_t *p, int64_t pcr) {
  int64_t base = pcr / 300, ext = pcr % 300;
  uint8_t *f = p + 6;
  f[0] = uint8_t(base >> 25);
  f[1] = uint8_t(base >> 17);
  f[2] = uint8_t(base >> 9);
  f[3] = uint8_t(base >> 1);
  // 0x7E keeps the six reserved bits at one; an extension of 299 puts 1 here and 0x2B in the next
  // byte.
  f[4] = uint8_t((base & 1) << 7 | 0x7E | ext >> 8);
  f[5] = uint8_t(ext);
}

void removePcr(uint8_t *p) {
  p[5] &= uint8_t(~0x10);
  for (int i = 6; i < 12; ++i) p[i] = 0xFF;
}

void makeNull(uint8_t *p) {
  p[0] = 0x47;
  p[1] = 0x1F;
  p[2] = 0xFF;
  p[3] = 0x10;
  for (size_t i = 4; i < kPacket; ++i) p[i] = 0;
}

namespace {
int64_t readStamp(const uint8_t *p) {
  return int64_t(p[0] & 0x0E) << 29 | int64_t(p[1]) << 22 | int64_t(p[2] & 0xFE) << 14 | int64_t(p[3]) << 7 |
         p[4] >> 1;
}
void writeStamp(uint8_t *p, int64_t v) {
  // Wraps to 33 bits, so a negative shift below zero also lands in range.
  v &= (int64_t(1) << 33) - 1;
  p[0] = uint8_t((p[0] & 0xF0) | (v >> 29 & 0x0E) | 1);
  p[1] = uint8_t(v >> 22);
  p[2] = uint8_t((v >> 14 & 0xFE) | 1);
  p[3] = uint8_t(v >> 7);
  p[4] = uint8_t((v << 1 & 0xFE) | 1);
}
}  // namespace

void shiftStamps(Stream &s, int pid, int64_t ticks90) {
  for (size_t i = 0; i < packetCount(s); ++i) {
    uint8_t *p = packetAt(s, i);
    if (pidOf(p) != pid || !(p[1] & 0x40)) continue;
    size_t at = (p[3] & 0x20) ? 5 + p[4] : 4;
    uint8_t *h = p + at;
    // Nine header bytes and two five-byte stamps make 19, which keeps both writes below inside
    // this packet.
    if (at + 19 > kPacket || h[0] || h[1] || h[2] != 1) continue;
    int flags = h[7] >> 6;
    if (flags & 2) writeStamp(h + 9, readStamp(h + 9) + ticks90);
    if (flags == 3) writeStamp(h + 14, readStamp(h + 14) + ticks90);
  }
}

namespace {
struct Timing {
  double first = 0, perPacket = 0;  // packet index of the first PCR, seconds per packet
};
Timing timingOf(const Stream &s) {
  size_t first = SIZE_MAX, last = SIZE_MAX;
  for (size_t k = 0; k < packetCount(s); ++k) {
    if (!hasPcr(s.data() + k * kPacket)) continue;
    if (first == SIZE_MAX) first = k;
    last = k;
  }
  // Without two PCRs the rate is zero: every packet counts as time 0, and findPacket finds nothing
  // for a positive time.
  if (first == SIZE_MAX || last == first) return {};
  double a = double(pcrOf(s.data() + first * kPacket)), b = double(pcrOf(s.data() + last * kPacket));
  return {double(first), (b - a) / double(last - first) / 27e6};
}
}  // namespace

double packetSeconds(const Stream &s, size_t i) {
  return double(i) * timingOf(s).perPacket;
}

size_t findPacket(const Stream &s, double seconds, const std::function<bool(const uint8_t *)> &match) {
  Timing t = timingOf(s);
  for (size_t i = 0; i < packetCount(s); ++i)
    if (double(i) * t.perPacket >= seconds && match(s.data() + i * kPacket)) return i;
  return SIZE_MAX;
}

}  // namespace tscheck_test
