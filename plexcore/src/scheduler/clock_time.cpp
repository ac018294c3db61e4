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
  // The extension is the fraction in 20-bit fixed point, truncated from just above it.
  auto ext = static_cast<uint64_t>(static_cast<int64_t>(fraction * 314572800.5));
  return ClockTime{(static_cast<uint64_t>(base) * kExtRange + ext) % kClockRange};
}

double clockToTicks(const ClockTime &t) {
  return (static_cast<double>(clockBaseHigh(t)) * kBaseLowRange + clockBaseLow(t)) * 300.0 +
         clockExt(t) / 1048576.0;
}

int32_t clockShortDiff(const ClockTime &a, const ClockTime &b) {
  ClockTime d = clockSub(a, b);
  return static_cast<int32_t>(clockBaseLow(d) * 300u + (clockExt(d) >> 20));
}

void clockWritePcr(const ClockTime &t, uint8_t *out) {
  uint64_t base = clockBase(t) & 0x1FFFFFFFFull;
  uint32_t ext = static_cast<uint32_t>(clockExt(t) * 9.53673861659116e-07) & 0x1FF;
  out[0] = static_cast<uint8_t>(base >> 25);
  out[1] = static_cast<uint8_t>(base >> 17);
  out[2] = static_cast<uint8_t>(base >> 9);
  out[3] = static_cast<uint8_t>(base >> 1);
  out[4] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
  out[5] = static_cast<uint8_t>(ext & 0xFF);
}

}  // namespace plex
