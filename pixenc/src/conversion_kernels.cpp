/*
 * Takes blue, green, red rows to 4:2:0 in three passes: convertPairs gives chroma for each pixel,
 * halveAcross keeps one sample per pair, and halveDown blends twelve such rows into bytes.
 */
#include "conversion_kernels.h"

#include <algorithm>

namespace pixenc::kernels {

void convertPairs(const uint8_t *bgr, int from, int half, const Matrix &m, uint8_t *luma, const RowChroma &out) {
  for (int i = from; i < half; ++i) {
    for (int k = 0; k < 2; ++k) {
      const uint8_t *p = bgr + 6 * i + 3 * k;
      const int32_t b = p[0], g = p[1], r = p[2];
      luma[2 * i + k] = static_cast<uint8_t>((m.yr * r + m.yg * g + m.yb * b + kLumaOffset) >> kShift);
      const int chromaShift = kShift - kChromaUnitShift;
      int16_t *cb = k ? out.odd[0] : out.even[0];
      int16_t *cr = k ? out.odd[1] : out.even[1];
      // Shifting by 11 instead of 16 keeps five fraction bits: where the three products cancel,
      // 128 comes out as 4096.
      cb[i] = static_cast<int16_t>((m.cbr * r + m.cbg * g + m.cbb * b + kChromaOffset) >> chromaShift);
      cr[i] = static_cast<int16_t>((m.crr * r + m.crg * g + m.crb * b + kChromaOffset) >> chromaShift);
    }
  }
}

void halveAcross(const int16_t *even, const int16_t *odd, int from, int half, const AcrossTaps &t, int16_t *out) {
  for (int x = from; x < half; ++x) {
    // odd[x - 1] and odd[x] are pixels 2x - 1 and 2x + 1, either side of even pixel 2x.
    const int32_t sum = t.centre * even[x] + t.t1 * (odd[x - 1] + odd[x]) + t.t3 * (odd[x - 2] + odd[x + 1]) +
                        t.t5 * (odd[x - 3] + odd[x + 2]);
    out[x] = static_cast<int16_t>((sum + (1 << (kTapBits - 1))) >> kTapBits);
  }
}

void halveDown(const DownRows &rows, const DownTaps &t, int from, int half, uint8_t *out) {
  for (int x = from; x < half; ++x) {
    int32_t sum = 0;
    // With taps summing to 256, twelve samples of 4096 make 1048576, which the shift by 13 turns
    // into 128.
    for (size_t k = 0; k < rows.size(); ++k) sum += t[k] * rows[k][x];
    // In 1/32 units times 256: round to a code value and keep it inside 1..254.
    const int32_t c = (sum + (1 << (kChromaUnitShift + kTapBits - 1))) >> (kChromaUnitShift + kTapBits);
    out[x] = static_cast<uint8_t>(std::clamp(c, 1, 254));
  }
}

}  // namespace pixenc::kernels
