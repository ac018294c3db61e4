/*
 * Reads the start of a PES packet and, for stream ids that have the optional header, its time
 * stamps; a stamp counts only if both the bytes at hand and the declared header length cover it.
 */
#include "pes_header.h"

namespace tscheck {

namespace {
bool hasOptionalHeader(int id) {
  return id != 0xBC && id != 0xBE && id != 0xBF && id != 0xF0 && id != 0xF1 && id != 0xFF && id != 0xF2 &&
         id != 0xF8;
}
int64_t readStamp(const uint8_t *p) {
  // Joins 3 + 8 + 7 + 8 + 7 = 33 bits, skipping the marker bits between them.
  return int64_t(p[0] & 0x0E) << 29 | int64_t(p[1]) << 22 | int64_t(p[2] & 0xFE) << 14 | int64_t(p[3]) << 7 |
         p[4] >> 1;
}
}  // namespace

bool parsePesHeader(const uint8_t *d, size_t size, PesHeader &out) {
  out = PesHeader{};
  if (size < 6 || d[0] != 0 || d[1] != 0 || d[2] != 1) return false;
  out.streamId = d[3];
  if (!hasOptionalHeader(out.streamId)) {
    out.headerBytes = 6;
    return true;
  }
  if (size < 9 || (d[6] & 0xC0) != 0x80) return false;
  out.headerBytes = 9 + d[8];
  int flags = d[7] >> 6;
  if ((flags & 2) && size >= 14 && out.headerBytes >= 14) {
    out.hasPts = true;
    out.pts = readStamp(d + 9);
  }
  if (flags == 3 && size >= 19 && out.headerBytes >= 19) {
    out.hasDts = true;
    out.dts = readStamp(d + 14);
  }
  return true;
}

}  // namespace tscheck
