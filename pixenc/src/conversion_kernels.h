// The inner loops of the picture conversion, in portable C++ and, where the processor has it, in
// AVX2. Both give the same bytes: the vector loops do the same integer sums in another order.
// A vector loop does what whole blocks of the row allow and returns how far it got; the portable
// loop finishes the row from there.
#pragma once
#include <array>
#include <cstdint>

namespace pixenc::kernels {

constexpr int kShift = 16;           // the colour matrix in 16.16 fixed point
constexpr int kChromaUnitShift = 5;  // chroma kept in 1/32 of a code value between the passes
constexpr int kTapBits = 8;          // each filter's taps sum to 256
constexpr int32_t kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma leaves the first pass in 1/32 units around 128, rounded.
constexpr int32_t kChromaOffset = (128 << kShift) + (1 << (kShift - kChromaUnitShift - 1));

struct Matrix {
  int32_t yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
};

// Across: the even pixel itself and the odd ones at 1, 3 and 5 pixels.
struct AcrossTaps {
  int32_t centre, t1, t3, t5;
};

using DownTaps = std::array<int32_t, 12>;
using DownRows = std::array<const int16_t *, 12>;

// One row's chroma at its even and at its odd pixels, per plane (index 0 Cb, 1 Cr).
struct RowChroma {
  int16_t *even[2];
  int16_t *odd[2];
};

// Pairs of pixels [from, half) of a row of 3-byte pixels: luma of both pixels into luma, chroma of
// each pixel into the row's even and odd arrays (1/32 units).
void convertPairs(const uint8_t *bgr, int from, int half, const Matrix &m, uint8_t *luma, const RowChroma &out);

// out[x] for x in [from, half): the even samples and their odd neighbours, 1/32 units. odd[-3..-1]
// and odd[half..half+2] hold the mirrored samples.
void halveAcross(const int16_t *even, const int16_t *odd, int from, int half, const AcrossTaps &t, int16_t *out);

// out[x] for x in [from, half): one output row of a plane from its 12 source rows, as code values.
void halveDown(const DownRows &rows, const DownTaps &t, int from, int half, uint8_t *out);

// The AVX2 loops; each returns how many pairs or samples it did (a multiple of 16, from 0).
bool haveAvx2();
int convertPairsAvx2(const uint8_t *bgr, int half, const Matrix &m, uint8_t *luma, const RowChroma &out);
int halveAcrossAvx2(const int16_t *even, const int16_t *odd, int half, const AcrossTaps &t, int16_t *out);
int halveDownAvx2(const DownRows &rows, const DownTaps &t, int half, uint8_t *out);

}  // namespace pixenc::kernels
