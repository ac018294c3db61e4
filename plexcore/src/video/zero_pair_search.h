// The first two zero bytes in a row: in a video elementary stream they occur only in front of a
// start code (or in stuffing before one), while single 0x00 and 0x01 bytes are common in coded
// pictures, so searching for the pair passes over picture data in large steps.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLEX_ZERO_PAIR_AVX2 1
#include <immintrin.h>
#endif

namespace plex::video {

// A pair is two neighbouring set bits of a mask whose bit i says byte i is zero; the shift leaves
// the mask's last bit without a partner, so steps of 63 bytes overlap by one to see a pair across
// their border.
inline uint64_t zeroPairBits(uint64_t zeros) { return zeros & (zeros >> 1); }

inline const uint8_t *findZeroPairBytewise(const uint8_t *p, const uint8_t *end) {
  for (; end - p >= 2; ++p)
    if (p[0] == 0 && p[1] == 0) return p;
  return nullptr;
}

// The first p[i] with p[i] == 0 and p[i + 1] == 0 inside [p, end), or nullptr: 64 bytes a step in
// four 16-byte compares.
inline const uint8_t *findZeroPairSse2(const uint8_t *p, const uint8_t *end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto zeroMask = [&zero](const uint8_t *q) {
    return static_cast<uint64_t>(static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)), zero))));
  };
  while (end - p >= 64) {
    uint64_t pairs = zeroPairBits(zeroMask(p) | zeroMask(p + 16) << 16 | zeroMask(p + 32) << 32 |
                                  zeroMask(p + 48) << 48);
    if (pairs) return p + __builtin_ctzll(pairs);
    p += 63;
  }
#endif
  return findZeroPairBytewise(p, end);
}

#if defined(PLEX_ZERO_PAIR_AVX2)
// The same in two 32-byte compares, on processors that have them.
__attribute__((target("avx2"))) inline const uint8_t *findZeroPairAvx2(const uint8_t *p, const uint8_t *end) {
  const __m256i zero = _mm256_setzero_si256();
  auto zeroMask = [&zero](const uint8_t *q) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(q)), zero))));
  };
  while (end - p >= 64) {
    uint64_t pairs = zeroPairBits(zeroMask(p) | zeroMask(p + 32) << 32);
    if (pairs) return p + __builtin_ctzll(pairs);
    p += 63;
  }
  return findZeroPairBytewise(p, end);
}

inline bool haveAvx2() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return yes;
}
#endif

inline const uint8_t *findZeroPair(const uint8_t *p, const uint8_t *end) {
#if defined(PLEX_ZERO_PAIR_AVX2)
  if (haveAvx2()) return findZeroPairAvx2(p, end);
#endif
  return findZeroPairSse2(p, end);
}

}  // namespace plex::video
