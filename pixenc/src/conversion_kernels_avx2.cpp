// The conversion's loops in AVX2, compiled for it function by function and only called where the
// processor has it. Products are formed with 16-bit multiply-adds into exact 32-bit sums, so every
// result equals the portable loop's.
#include "conversion_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PIXENC_HAVE_AVX2_KERNELS 1
#endif

namespace pixenc::kernels {

#ifdef PIXENC_HAVE_AVX2_KERNELS
namespace {

#define PIXENC_AVX2 __attribute__((target("avx2")))

// Shuffle masks that pick one colour of 16 pixels (48 bytes in three 16-byte parts) out of one part:
// the even pixels' bytes first, then the odd pixels'. Bytes the part does not hold become 0.
struct ColourMasks {
  alignas(16) uint8_t mask[3][3][16];  // [colour][part][byte]
};

constexpr ColourMasks colourMasks() {
  ColourMasks m{};
  for (int colour = 0; colour < 3; ++colour)
    for (int part = 0; part < 3; ++part)
      for (int j = 0; j < 16; ++j) {
        const int pixel = j < 8 ? 2 * j : 2 * (j - 8) + 1;
        const int source = 3 * pixel + colour - 16 * part;
        m.mask[colour][part][j] = source >= 0 && source < 16 ? static_cast<uint8_t>(source) : 0x80;
      }
  return m;
}
constexpr ColourMasks kColourMasks = colourMasks();

// Even pixels' bytes then odd ones' back into pixel order.
alignas(16) constexpr uint8_t kInterleave[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

PIXENC_AVX2 inline __m256i broadcast(const uint8_t *mask16) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(mask16)));
}

// Two 16-bit factors side by side, for _mm256_madd_epi16.
PIXENC_AVX2 inline __m256i pair(int32_t a, int32_t b) {
  return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFF)));
}

// One output of the matrix for 16 pixels, from the (red, green) and (green, blue) pairs of their
// lower and upper halves: (kr r + kg g + kb b + offset) >> shift, kg split in two so every factor
// fits 16 bits.
struct Factors {
  __m256i rg, gb, offset;
};

PIXENC_AVX2 inline Factors factorsOf(int32_t kr, int32_t kg, int32_t kb, int32_t offset) {
  const int32_t half = kg / 2;
  return {pair(kr, kg - half), pair(half, kb), _mm256_set1_epi32(offset)};
}

// The even (lower 8 bytes of each lane) or odd pixels' bytes as 16-bit values.
PIXENC_AVX2 inline __m256i widen(__m256i v, __m256i zero, int odd) {
  return odd ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero);
}

PIXENC_AVX2 inline __m256i at(const int16_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }

template <int Shift>
PIXENC_AVX2 inline __m256i matrixRow(const Factors &f, __m256i rgLo, __m256i rgHi, __m256i gbLo, __m256i gbHi) {
  __m256i lo = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rgLo, f.rg), _mm256_madd_epi16(gbLo, f.gb)), f.offset);
  __m256i hi = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rgHi, f.rg), _mm256_madd_epi16(gbHi, f.gb)), f.offset);
  return _mm256_packs_epi32(_mm256_srai_epi32(lo, Shift), _mm256_srai_epi32(hi, Shift));
}

}  // namespace

bool haveAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// 32 pixels a step: the lower 128-bit lane holds the first 16, the upper lane the next 16, so the
// in-lane shuffles and packs keep each lane's order.
PIXENC_AVX2 int convertPairsAvx2(const uint8_t *bgr, int half, const Matrix &m, uint8_t *luma, const RowChroma &out) {
  const Factors y = factorsOf(m.yr, m.yg, m.yb, kLumaOffset);
  const Factors cb = factorsOf(m.cbr, m.cbg, m.cbb, kChromaOffset);
  const Factors cr = factorsOf(m.crr, m.crg, m.crb, kChromaOffset);
  __m256i masks[3][3];
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < 3; ++p) masks[c][p] = broadcast(kColourMasks.mask[c][p]);
  const __m256i interleave = broadcast(kInterleave);
  const __m256i zero = _mm256_setzero_si256();
  const int blocks = half / 16;
  for (int k = 0; k < blocks; ++k) {
    const uint8_t *p = bgr + 96 * k;
    __m256i part[3];
    for (int i = 0; i < 3; ++i)
      part[i] = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i))),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48 + 16 * i)), 1);
    __m256i colour[3];  // blue, green, red: per lane the 8 even pixels' bytes, then the 8 odd ones'
    for (int c = 0; c < 3; ++c)
      colour[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(part[0], masks[c][0]),
                                                  _mm256_shuffle_epi8(part[1], masks[c][1])),
                                  _mm256_shuffle_epi8(part[2], masks[c][2]));
    __m256i lumaOf[2];
    for (int odd = 0; odd < 2; ++odd) {
      const __m256i b = widen(colour[0], zero, odd), g = widen(colour[1], zero, odd), r = widen(colour[2], zero, odd);
      const __m256i rgLo = _mm256_unpacklo_epi16(r, g), rgHi = _mm256_unpackhi_epi16(r, g);
      const __m256i gbLo = _mm256_unpacklo_epi16(g, b), gbHi = _mm256_unpackhi_epi16(g, b);
      lumaOf[odd] = matrixRow<kShift>(y, rgLo, rgHi, gbLo, gbHi);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>((odd ? out.odd[0] : out.even[0]) + 16 * k),
                          matrixRow<kShift - kChromaUnitShift>(cb, rgLo, rgHi, gbLo, gbHi));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>((odd ? out.odd[1] : out.even[1]) + 16 * k),
                          matrixRow<kShift - kChromaUnitShift>(cr, rgLo, rgHi, gbLo, gbHi));
    }
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(lumaOf[0], lumaOf[1]), interleave);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma + 32 * k), bytes);
  }
  return 16 * blocks;
}

PIXENC_AVX2 int halveAcrossAvx2(const int16_t *even, const int16_t *odd, int half, const AcrossTaps &t, int16_t *out) {
  const __m256i near = pair(t.centre, t.t1), far = pair(t.t3, t.t5);
  const __m256i round = _mm256_set1_epi32(1 << (kTapBits - 1));
  const int done = half / 16 * 16;
  for (int x = 0; x < done; x += 16) {
    const __m256i e = at(even + x);
    const __m256i s1 = _mm256_add_epi16(at(odd + x - 1), at(odd + x));
    const __m256i s3 = _mm256_add_epi16(at(odd + x - 2), at(odd + x + 1));
    const __m256i s5 = _mm256_add_epi16(at(odd + x - 3), at(odd + x + 2));
    __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(e, s1), near),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(s3, s5), far));
    __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(e, s1), near),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(s3, s5), far));
    lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), kTapBits);
    hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), kTapBits);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_packs_epi32(lo, hi));
  }
  return done;
}

PIXENC_AVX2 int halveDownAvx2(const DownRows &rows, const DownTaps &t, int half, uint8_t *out) {
  __m256i taps[6];
  for (int k = 0; k < 6; ++k) taps[k] = pair(t[2 * k], t[2 * k + 1]);
  const __m256i round = _mm256_set1_epi32(1 << (kChromaUnitShift + kTapBits - 1));
  const __m128i lowest = _mm_set1_epi16(1), highest = _mm_set1_epi16(254);
  const int done = half / 16 * 16;
  for (int x = 0; x < done; x += 16) {
    __m256i lo = round, hi = round;
    for (int k = 0; k < 6; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[2 * k] + x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[2 * k + 1] + x));
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), taps[k]));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), taps[k]));
    }
    const __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(lo, kChromaUnitShift + kTapBits),
                                         _mm256_srai_epi32(hi, kChromaUnitShift + kTapBits));
    const __m128i first = _mm_min_epi16(_mm_max_epi16(_mm256_castsi256_si128(v), lowest), highest);
    const __m128i second = _mm_min_epi16(_mm_max_epi16(_mm256_extracti128_si256(v, 1), lowest), highest);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(first, second));
  }
  return done;
}

#else

bool haveAvx2() { return false; }
int convertPairsAvx2(const uint8_t *, int, const Matrix &, uint8_t *, const RowChroma &) { return 0; }
int halveAcrossAvx2(const int16_t *, const int16_t *, int, const AcrossTaps &, int16_t *) { return 0; }
int halveDownAvx2(const DownRows &, const DownTaps &, int, uint8_t *) { return 0; }

#endif

}  // namespace pixenc::kernels
