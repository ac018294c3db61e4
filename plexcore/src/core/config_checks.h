// Checks of a configuration's numbers and PIDs, made by mux_init before and after the streams are
// built: numbers that would stop the clock, never end the multiplex or wrap it are refused; PIDs a
// decoder cannot use are reported.
#pragma once
#include "core/mux_types.h"

namespace plex {

// Bounds of every rate of the configuration (bit/s): below, a packet takes minutes; above, a packet
// time shrinks towards the clock's resolution.
constexpr double kMinRate = 1000.0;
constexpr double kMaxRate = 1e9;

// Fatal 5, 8, 43 or 65 for the first number out of range.
void checkConfigNumbers(MuxContext &ctx, const MuxConfig &cfg);
// Warnings 17 (PMT PID), 18 (PCR PID) and 19 (elementary stream PID: reserved, null, or used twice).
void reportIllegalPids(MuxContext &ctx, const MuxConfig &cfg);
// After the streams exist: fatal 65 for a stream rate (taken from its input) or a transport rate
// above kMaxRate.
void checkBuiltRates(MuxContext &ctx);
// StartTime reduced to the clock's range of 2^33 periods of 90 kHz.
double reduceStartTime(double ticks);

}  // namespace plex
