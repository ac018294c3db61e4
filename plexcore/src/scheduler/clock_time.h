// 27 MHz system clock value kept modulo 2^33 periods of the 90 kHz base, in integer parts so that
// hours of time accumulate without floating-point drift.
#pragma once
#include <cstdint>

namespace plex {

constexpr uint32_t kBaseLowRange = 0x80000000u;  // base_low counts the 90 kHz base modulo 2^31
constexpr uint32_t kExtRange = 314572800u;       // 300 << 20: one base period in 20-bit fixed point
constexpr double kWrapTicks = 8589934592.0 * 300.0;  // 2^33 base periods

struct ClockTime {
  uint32_t baseHigh = 0;  // multiples of 2^31 base periods, normalised to 0..3
  uint32_t baseLow = 0;   // base modulo 2^31
  uint32_t ext = 0;       // 27 MHz remainder with 20 fraction bits, < kExtRange
};

ClockTime clockFromTicks(double ticks);
double clockToTicks(const ClockTime &t);
ClockTime clockSub(const ClockTime &a, const ClockTime &b);
inline ClockTime clockNormalise(ClockTime t) {
  if (t.baseHigh == 4) t.baseHigh -= 4;
  if (t.baseHigh > 4) t.baseHigh += 4;  // a negative result, as unsigned
  return t;
}
// Part by part with carries; inline because every packet slot adds a few times.
inline ClockTime clockAdd(const ClockTime &a, const ClockTime &b) {
  ClockTime r;
  r.baseHigh = a.baseHigh + b.baseHigh;
  r.baseLow = a.baseLow + b.baseLow;
  r.ext = a.ext + b.ext;
  while (r.ext >= kExtRange) {  // each part is below the range, so this runs at most twice
    r.ext -= kExtRange;
    r.baseLow += 1;
  }
  while (r.baseLow >= kBaseLowRange) {
    r.baseLow -= kBaseLowRange;
    r.baseHigh += 1;
  }
  return clockNormalise(r);
}
// -1 when a is earlier than b (the difference lies in the negative half of the range), 0 equal, +1 later.
int clockCompareParts(const ClockTime &a, const ClockTime &b);
// The same result as comparing part by part, on one 64-bit tick count (2^33 x 300 x 2^20 < 2^64);
// this sits in the scheduler's innermost loop.
inline int clockCompare(const ClockTime &a, const ClockTime &b) {
  if ((a.baseHigh | b.baseHigh) > 3 || a.ext >= kExtRange || b.ext >= kExtRange) return clockCompareParts(a, b);
  constexpr uint64_t kRange = (uint64_t{1} << 33) * kExtRange;
  uint64_t va = ((uint64_t{a.baseHigh} << 31) | a.baseLow) * kExtRange + a.ext;
  uint64_t vb = ((uint64_t{b.baseHigh} << 31) | b.baseLow) * kExtRange + b.ext;
  uint64_t d = va >= vb ? va - vb : va + kRange - vb;
  if (d == 0) return 0;
  return d >= kRange / 2 ? -1 : 1;
}
inline bool clockLess(const ClockTime &a, const ClockTime &b) { return clockCompare(a, b) < 0; }
inline bool clockLessEqual(const ClockTime &a, const ClockTime &b) { return clockCompare(a, b) <= 0; }
// (a - b) in ticks as a 32-bit integer; base_high is ignored, so only short spans are meaningful.
int32_t clockShortDiff(const ClockTime &a, const ClockTime &b);
// The six PCR bytes (33-bit base, 6 reserved bits, 9-bit extension).
void clockWritePcr(const ClockTime &t, uint8_t *out);
// The 33-bit base (90 kHz) of a clock value.
uint64_t clockBase(const ClockTime &t);

}  // namespace plex
