// The first two zero bytes in a row: in a video elementary stream they occur only in front of a
// start code (or in stuffing before one), while single 0x00 and 0x01 bytes are common in coded
// pictures, so searching for the pair passes over picture data in large steps.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plex::video {

// The first p[i] with p[i] == 0 and p[i + 1] == 0 inside [p, end), or nullptr.
inline const uint8_t *findZeroPair(const uint8_t *p, const uint8_t *end) {
#if defined(__SSE2__)
  // 64 bytes a step: bit i of the mask is byte i being zero, so a pair is two neighbouring bits
  // (the shift leaves bit 63 without a partner); steps overlap by one byte to see the pair across
  // their border.
  const __m128i zero = _mm_setzero_si128();
  auto zeroMask = [&zero](const uint8_t *q) {
    return static_cast<uint64_t>(static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)), zero))));
  };
  while (end - p >= 64) {
    uint64_t zeros = zeroMask(p) | zeroMask(p + 16) << 16 | zeroMask(p + 32) << 32 | zeroMask(p + 48) << 48;
    uint64_t pairs = zeros & (zeros >> 1);
    if (pairs) return p + __builtin_ctzll(pairs);
    p += 63;
  }
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == 0 && p[1] == 0) return p;
  return nullptr;
}

}  // namespace plex::video
