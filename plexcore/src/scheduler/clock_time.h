// 27 MHz system clock value kept modulo 2^33 periods of the 90 kHz base, as one integer count of
// 2^-20 ticks, so that hours of time accumulate without floating-point drift and the scheduler's
// compares are one subtraction.
#pragma once
#include <cstdint>

namespace plex {

constexpr uint32_t kBaseLowRange = 0x80000000u;  // base_low counts the 90 kHz base modulo 2^31
constexpr uint32_t kExtRange = 314572800u;       // 300 << 20: one base period in 20-bit fixed point
constexpr double kWrapTicks = 8589934592.0 * 300.0;  // 2^33 base periods
constexpr uint64_t kClockRange = (uint64_t{1} << 33) * kExtRange;  // 2^33 base periods in clock units

// units = (base_high x 2^31 + base_low) x kExtRange + ext, always below kClockRange: the three parts
// of the PCR's base and extension as one number.
struct ClockTime {
  uint64_t units = 0;
};

inline ClockTime clockFromParts(uint64_t baseHigh, uint64_t baseLow, uint64_t ext) {
  return ClockTime{(((baseHigh << 31) + baseLow) * kExtRange + ext) % kClockRange};
}
inline uint64_t clockBase(const ClockTime &t) { return t.units / kExtRange; }  // 33 bits, 90 kHz
inline uint32_t clockBaseHigh(const ClockTime &t) { return static_cast<uint32_t>(clockBase(t) >> 31); }
inline uint32_t clockBaseLow(const ClockTime &t) { return static_cast<uint32_t>(clockBase(t) & 0x7FFFFFFFu); }
inline uint32_t clockExt(const ClockTime &t) { return static_cast<uint32_t>(t.units % kExtRange); }

ClockTime clockFromTicks(double ticks);
double clockToTicks(const ClockTime &t);
// Modulo the clock's range, so the result is always a clock value: a difference that counts as
// negative lies in the upper half. Written so that the compiler makes the wrap a conditional move:
// the scheduler compares times several times a packet, in an order no branch predictor learns.
inline ClockTime clockSub(const ClockTime &a, const ClockTime &b) {
  uint64_t d = a.units - b.units;
  return ClockTime{a.units >= b.units ? d : d + kClockRange};
}
// Every packet slot adds a few times.
inline ClockTime clockAdd(const ClockTime &a, const ClockTime &b) {
  uint64_t sum = a.units + b.units;
  return ClockTime{sum >= kClockRange ? sum - kClockRange : sum};
}
// -1 when a is earlier than b (the difference lies in the upper half of the range), 0 equal, +1 later.
inline int clockCompare(const ClockTime &a, const ClockTime &b) {
  uint64_t d = clockSub(a, b).units;
  if (d == 0) return 0;
  return d >= kClockRange / 2 ? -1 : 1;
}
// Equal times differ by 0, which lies in the lower half.
inline bool clockLess(const ClockTime &a, const ClockTime &b) { return clockSub(a, b).units >= kClockRange / 2; }
// Earlier or equal: the difference is 0 or in the upper half; 0 - 1 wraps to the top, so one compare.
inline bool clockLessEqual(const ClockTime &a, const ClockTime &b) {
  return clockSub(a, b).units - 1 >= kClockRange / 2 - 1;
}
// clockLessEqual(t, now) for many t against one now, the wrap worked out once: t is at or before now
// when t - lo, modulo the range, is at most half of it, lo being now less half the range; a t below lo
// wraps past 2^63 in the first test, one above it exceeds the range in the second. Two plain compares
// where the stream selection tests every stream for every packet.
class AtOrBefore {
 public:
  explicit AtOrBefore(const ClockTime &now)
      : lo_(now.units >= kHalf ? now.units - kHalf : now.units + kHalf), aboveLo_(kClockRange - lo_) {}
  bool operator()(const ClockTime &t) const { return (t.units - lo_ <= kHalf) | (t.units + aboveLo_ <= kHalf); }

 private:
  static constexpr uint64_t kHalf = kClockRange / 2;
  uint64_t lo_, aboveLo_;
};
// (a - b) in ticks as a 32-bit integer; base_high is ignored, so only short spans are meaningful.
int32_t clockShortDiff(const ClockTime &a, const ClockTime &b);
// The six PCR bytes (33-bit base, 6 reserved bits, 9-bit extension).
void clockWritePcr(const ClockTime &t, uint8_t *out);

}  // namespace plex
