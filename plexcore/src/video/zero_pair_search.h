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
  // 32 bytes a step: bit i of the mask is byte i being zero, so a pair is two neighbouring bits;
  // steps overlap by one byte to see the pair across their border.
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) |
                     static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))) << 16;
    uint32_t pairs = zeros & (zeros >> 1) & 0x7FFFFFFFu;
    if (pairs) return p + __builtin_ctz(pairs);
    p += 31;
  }
#endif
  for (; end - p >= 2; ++p)
    if (p[0] == 0 && p[1] == 0) return p;
  return nullptr;
}

}  // namespace plex::video
