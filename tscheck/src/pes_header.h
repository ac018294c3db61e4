// The PES packet header at the start of a payload unit (ISO/IEC 13818-1 2.4.3.6).
#pragma once
#include <cstddef>
#include <cstdint>

namespace tscheck {

struct PesHeader {
  int streamId = 0;
  int headerBytes = 0;  // whole header, possibly more than the bytes at hand
  bool hasPts = false, hasDts = false;
  int64_t pts = 0, dts = 0;  // 90 kHz
};

// False when the bytes do not start a PES packet.
bool parsePesHeader(const uint8_t *data, size_t size, PesHeader &out);

}  // namespace tscheck
