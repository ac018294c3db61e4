#include "scheduler/clock_time.h"

#include <cmath>

namespace plex {

ClockTime clockFromTicks(double ticks) {
  // The clock counts modulo 2^33 base periods; reducing first keeps every conversion below in range
  // (a value that is not a number is taken as 0).
  if (!std::isfinite(ticks)) ticks = 0;
  if (ticks < 0 || ticks >= kWrapTicks) {
    ticks = std::fmod(ticks, kWrapTicks);
    if (ticks < 0) ticks += kWrapTicks;
    if (ticks >= kWrapTicks) ticks = 0;
  }
  double base = std::trunc(ticks / 300.0);
  double fraction = ticks / 300.0 - base;
  ClockTime t;
  t.ext = static_cast<uint32_t>(static_cast<int64_t>(fraction * 314572800.5));
  int64_t b = static_cast<int64_t>(base);
  int64_t high = b / static_cast<int64_t>(kBaseLowRange);
  t.baseHigh = static_cast<uint32_t>(high);
  t.baseLow = static_cast<uint32_t>(b - high * static_cast<int64_t>(kBaseLowRange));
  return t;
}

double clockToTicks(const ClockTime &t) {
  return (static_cast<double>(t.baseHigh) * kBaseLowRange + t.baseLow) * 300.0 + t.ext / 1048576.0;
}

ClockTime clockSub(const ClockTime &a, const ClockTime &b) {
  ClockTime r;
  uint32_t borrow = 0;
  if (a.ext >= b.ext) {
    r.ext = a.ext - b.ext;
  } else {
    r.ext = a.ext + kExtRange - b.ext;
    borrow = 1;
  }
  uint64_t need = static_cast<uint64_t>(b.baseLow) + borrow;
  borrow = 0;
  if (a.baseLow >= need) {
    r.baseLow = static_cast<uint32_t>(a.baseLow - need);
  } else {
    r.baseLow = static_cast<uint32_t>(a.baseLow + static_cast<uint64_t>(kBaseLowRange) - need);
    borrow = 1;
  }
  r.baseHigh = a.baseHigh - b.baseHigh - borrow;
  return r;
}

int clockCompareParts(const ClockTime &a, const ClockTime &b) {
  ClockTime d = clockNormalise(clockSub(a, b));
  if (d.baseHigh > 1) return -1;
  if (d.baseHigh == 0 && d.baseLow == 0 && d.ext == 0) return 0;
  return 1;
}

int32_t clockShortDiff(const ClockTime &a, const ClockTime &b) {
  ClockTime d = clockSub(a, b);
  return static_cast<int32_t>(d.baseLow * 300u + (d.ext >> 20));
}

uint64_t clockBase(const ClockTime &t) {
  return (static_cast<uint64_t>(t.baseHigh) << 31) + t.baseLow;
}

void clockWritePcr(const ClockTime &t, uint8_t *out) {
  uint64_t base = clockBase(t) & 0x1FFFFFFFFull;
  uint32_t ext = static_cast<uint32_t>(t.ext * 9.53673861659116e-07) & 0x1FF;
  out[0] = static_cast<uint8_t>(base >> 25);
  out[1] = static_cast<uint8_t>(base >> 17);
  out[2] = static_cast<uint8_t>(base >> 9);
  out[3] = static_cast<uint8_t>(base >> 1);
  out[4] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
  out[5] = static_cast<uint8_t>(ext & 0xFF);
}

}  // namespace plex
