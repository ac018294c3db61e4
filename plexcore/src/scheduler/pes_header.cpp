/*
 * Builds PES headers with optional timestamps and converts 27 MHz ticks to and from the 33-bit 90
 * kHz form. The 33 bits are split 3, 15 and 15, each group followed by a marker bit that is always
 * 1.
 */
#include "scheduler/pes_header.h"

#include <cmath>

namespace plex {

void writeTimestamp(uint8_t *out, uint8_t prefix, double ticks) {
  // Timestamps count modulo 2^33; reduce before converting so that no value is out of range.
  double base = std::trunc(ticks / 300.0);
  // NaN and infinity become 0. A negative base keeps its sign here, and the mask below wraps it:
  // -1 becomes 0x1FFFFFFFF.
  base = std::isfinite(base) ? std::fmod(base, 8589934592.0) : 0.0;
  uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(base)) & 0x1FFFFFFFFull;
  // One second is 27000000 / 300 = 90000, which with prefix 2 gives the bytes 21 00 05 BF 21.
  out[0] = static_cast<uint8_t>((prefix << 4) | ((v >> 29) & 0x0E) | 1);
  out[1] = static_cast<uint8_t>(v >> 22);
  out[2] = static_cast<uint8_t>(((v >> 14) & 0xFE) | 1);
  out[3] = static_cast<uint8_t>(v >> 7);
  out[4] = static_cast<uint8_t>(((v << 1) & 0xFE) | 1);
}

uint64_t readTimestamp(const uint8_t *in) {
  return (static_cast<uint64_t>(in[0] & 0x0E) << 29) | (static_cast<uint64_t>(in[1]) << 22) |
         (static_cast<uint64_t>(in[2] & 0xFE) << 14) | (static_cast<uint64_t>(in[3]) << 7) | (in[4] >> 1);
}

int writePesHeader(const MuxStream &s, uint8_t *out, PesTimestamps ts, double ptsTicks, double dtsTicks) {
  out[0] = 0x00;
  out[1] = 0x00;
  out[2] = 0x01;
  out[3] = s.streamId;
  out[4] = 0x00;
  out[5] = 0x00;
  out[6] = static_cast<uint8_t>(0x80 | (s.pesPriority ? 0x08 : 0) | (s.dataAlignment ? 0x04 : 0) |
                                (s.copyright ? 0x02 : 0) | (s.originalOrCopy ? 0x01 : 0));
  switch (ts) {
    case PesTimestamps::kPtsDts:
      out[7] = 0xC0;
      out[8] = 10;
      // Prefix 3 marks a PTS that a DTS follows; a PTS alone has prefix 2.
      writeTimestamp(out + 9, 0x3, ptsTicks);
      writeTimestamp(out + 14, 0x1, dtsTicks);
      return 19;
    case PesTimestamps::kPts:
      out[7] = 0x80;
      out[8] = 5;
      writeTimestamp(out + 9, 0x2, ptsTicks);
      return 14;
    case PesTimestamps::kNone:
      break;
  }
  out[7] = 0x00;
  out[8] = 0;
  return 9;
}

}  // namespace plex
