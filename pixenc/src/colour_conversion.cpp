#include "colour_conversion.h"

#include <cmath>

namespace pixenc {
namespace {

constexpr int kShift = 16;

struct Coefficients {
  // Luma from one pixel, chroma from the sum of two pixels (hence one more bit of shift).
  int32_t yr, yg, yb;
  int32_t cbr, cbg, cbb;
  int32_t crr, crg, crb;
};

constexpr int32_t fixedPoint(double v) {
  return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5));
}

// Studio range: Y' spans 16..235 (219 steps), Cb and Cr 16..240 (224 steps) around 128.
constexpr Coefficients coefficientsFor(double kr, double kb) {
  double kg = 1.0 - kr - kb;
  double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
  double cbScale = cs / (2.0 * (1.0 - kb)), crScale = cs / (2.0 * (1.0 - kr));
  return {fixedPoint(kr * ys),
          fixedPoint(kg * ys),
          fixedPoint(kb * ys),
          fixedPoint(-kr * cbScale),
          fixedPoint(-kg * cbScale),
          fixedPoint((1.0 - kb) * cbScale),
          fixedPoint((1.0 - kr) * crScale),
          fixedPoint(-kg * crScale),
          fixedPoint(-kb * crScale)};
}

constexpr Coefficients kBt601 = coefficientsFor(0.299, 0.114);
constexpr Coefficients kBt709 = coefficientsFor(0.2126, 0.0722);

constexpr int32_t kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int32_t kChromaOffset = (128 << (kShift + 1)) + (1 << kShift);

inline uint8_t clampByte(int32_t v, int low, int high) {
  return static_cast<uint8_t>(v < low ? low : (v > high ? high : v));
}

inline uint8_t lumaOf(const Coefficients &c, int b, int g, int r) {
  return clampByte((c.yr * r + c.yg * g + c.yb * b + kLumaOffset) >> kShift, 16, 235);
}

}  // namespace

void convertBgrToYcbcr(const uint8_t *bgr, int64_t length, uint8_t *luma, uint8_t *cb, uint8_t *cr,
                       ColourMatrix matrix) {
  const Coefficients &c = matrix == ColourMatrix::Bt709 ? kBt709 : kBt601;
  int64_t pairs = length / 6;
  for (int64_t i = 0; i < pairs; ++i) {
    const uint8_t *p = bgr + 6 * i;
    int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[3], g1 = p[4], r1 = p[5];
    luma[2 * i] = lumaOf(c, b0, g0, r0);
    luma[2 * i + 1] = lumaOf(c, b1, g1, r1);
    int b = b0 + b1, g = g0 + g1, r = r0 + r1;
    cb[i] = clampByte((c.cbr * r + c.cbg * g + c.cbb * b + kChromaOffset) >> (kShift + 1), 16, 240);
    cr[i] = clampByte((c.crr * r + c.crg * g + c.crb * b + kChromaOffset) >> (kShift + 1), 16, 240);
  }
  // A pixel left over after the last pair has luma but no chroma of its own.
  if (length % 6 >= 3) {
    const uint8_t *p = bgr + 6 * pairs;
    luma[2 * pairs] = lumaOf(c, p[0], p[1], p[2]);
  }
}

}  // namespace pixenc
