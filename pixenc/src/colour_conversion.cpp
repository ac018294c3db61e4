#include "colour_conversion.h"

#include <array>

namespace pixenc {
namespace {

constexpr int kShift = 16;

constexpr int32_t fixedPoint(double v) {
  return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5));
}

// Per-component products, looked up rather than multiplied: luma from one pixel's 0..255, chroma
// from the sum of a pair's 0..510 (hence one more bit of shift). Studio range: Y' spans 16..235
// (219 steps), Cb and Cr 16..240 (224 steps) around 128; the offsets and rounding sit in the red
// tables. The coefficients keep every result inside those ranges, so nothing needs clamping.
struct Tables {
  std::array<int32_t, 256> yr, yg, yb;
  std::array<int32_t, 511> cbr, cbg, cbb, crr, crg, crb;
};

constexpr Tables tablesFor(double kr, double kb) {
  double kg = 1.0 - kr - kb;
  double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
  double cbScale = cs / (2.0 * (1.0 - kb)), crScale = cs / (2.0 * (1.0 - kr));
  int32_t lumaOffset = (16 << kShift) + (1 << (kShift - 1));
  int32_t chromaOffset = (128 << (kShift + 1)) + (1 << kShift);
  Tables t{};
  for (int v = 0; v < 256; ++v) {
    t.yr[v] = fixedPoint(kr * ys) * v + lumaOffset;
    t.yg[v] = fixedPoint(kg * ys) * v;
    t.yb[v] = fixedPoint(kb * ys) * v;
  }
  for (int v = 0; v < 511; ++v) {
    t.cbr[v] = fixedPoint(-kr * cbScale) * v + chromaOffset;
    t.cbg[v] = fixedPoint(-kg * cbScale) * v;
    t.cbb[v] = fixedPoint((1.0 - kb) * cbScale) * v;
    t.crr[v] = fixedPoint((1.0 - kr) * crScale) * v + chromaOffset;
    t.crg[v] = fixedPoint(-kg * crScale) * v;
    t.crb[v] = fixedPoint(-kb * crScale) * v;
  }
  return t;
}

constexpr Tables kBt601 = tablesFor(0.299, 0.114);
constexpr Tables kBt709 = tablesFor(0.2126, 0.0722);

inline uint8_t lumaOf(const Tables &t, int b, int g, int r) {
  return static_cast<uint8_t>((t.yr[r] + t.yg[g] + t.yb[b]) >> kShift);
}

}  // namespace

void convertBgrToYcbcr(const uint8_t *bgr, int64_t length, uint8_t *luma, uint8_t *cb, uint8_t *cr,
                       ColourMatrix matrix) {
  const Tables &t = matrix == ColourMatrix::Bt709 ? kBt709 : kBt601;
  int64_t pairs = length / 6;
  for (int64_t i = 0; i < pairs; ++i) {
    const uint8_t *p = bgr + 6 * i;
    int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[3], g1 = p[4], r1 = p[5];
    luma[2 * i] = lumaOf(t, b0, g0, r0);
    luma[2 * i + 1] = lumaOf(t, b1, g1, r1);
    int b = b0 + b1, g = g0 + g1, r = r0 + r1;
    cb[i] = static_cast<uint8_t>((t.cbr[r] + t.cbg[g] + t.cbb[b]) >> (kShift + 1));
    cr[i] = static_cast<uint8_t>((t.crr[r] + t.crg[g] + t.crb[b]) >> (kShift + 1));
  }
  // A pixel left over after the last pair has luma but no chroma of its own.
  if (length % 6 >= 3) {
    const uint8_t *p = bgr + 6 * pairs;
    luma[2 * pairs] = lumaOf(t, p[0], p[1], p[2]);
  }
}

}  // namespace pixenc
