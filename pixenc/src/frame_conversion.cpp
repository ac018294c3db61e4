#include "frame_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "conversion_kernels.h"

namespace pixenc {
namespace {

using namespace kernels;

constexpr int kMargin = 3;  // odd samples beyond each end of a row, mirrored

constexpr int32_t fixedPoint(double v) { return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }

// The luma coefficients are those of the pair conversion, so luma stays byte for byte.
constexpr Matrix matrixFor(double kr, double kb) {
  double kg = 1.0 - kr - kb;
  double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
  double cbScale = cs / (2.0 * (1.0 - kb)), crScale = cs / (2.0 * (1.0 - kr));
  return {fixedPoint(kr * ys),       fixedPoint(kg * ys),        fixedPoint(kb * ys),
          fixedPoint(-kr * cbScale), fixedPoint(-kg * cbScale),  fixedPoint((1.0 - kb) * cbScale),
          fixedPoint((1.0 - kr) * crScale), fixedPoint(-kg * crScale), fixedPoint(-kb * crScale)};
}
constexpr Matrix kBt601 = matrixFor(0.299, 0.114);
constexpr Matrix kBt709 = matrixFor(0.2126, 0.0722);

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Integer taps of a Lanczos-3 halving for samples at the given distances from the new sample,
// summing to exactly 256 (the remainder goes to the largest tap).
template <size_t N>
std::array<int32_t, N> halvingTaps(const std::array<double, N> &distance) {
  std::array<double, N> w{};
  double sum = 0;
  for (size_t i = 0; i < N; ++i) sum += w[i] = lanczos3(distance[i] / 2.0);
  std::array<int32_t, N> taps{};
  int32_t total = 0;
  size_t largest = 0;
  for (size_t i = 0; i < N; ++i) {
    taps[i] = static_cast<int32_t>(std::lround(w[i] / sum * (1 << kTapBits)));
    total += taps[i];
    if (taps[i] > taps[largest]) largest = i;
  }
  taps[largest] += (1 << kTapBits) - total;
  return taps;
}

// Across: the even pixel itself and the odd ones at 1, 3 and 5 pixels (the kernel is 0 at 2 and 4).
AcrossTaps acrossTaps() {
  auto t = halvingTaps<7>({-5, -3, -1, 0, 1, 3, 5});
  return {t[3], t[4], t[5], t[6]};
}

// Down: 12 rows (of the frame, or of the field) around the new row, the first at floor(centre) - 5.
std::array<int32_t, 12> downTaps(double fraction) {
  std::array<double, 12> d{};
  for (int k = 0; k < 12; ++k) d[static_cast<size_t>(k)] = k - 5 - fraction;
  return halvingTaps<12>(d);
}

inline int mirror(int i, int count) {
  while (i < 0 || i >= count) i = i < 0 ? -i - 1 : 2 * count - 1 - i;
  return i;
}

// Fills the margins of the odd samples by mirroring the row about its ends.
void mirrorMargins(int16_t *even, int16_t *odd, int half) {
  // Pixel -1 is pixel 0, -3 is 2, -5 is 4; pixel 2h+1 is 2h-2 ... (mirror about the outer edges).
  const int width = 2 * half;
  for (int k = 1; k <= kMargin; ++k) {
    int left = mirror(-2 * k + 1, width), right = mirror(width - 1 + 2 * k, width);
    odd[-k] = left & 1 ? odd[left >> 1] : even[left >> 1];
    odd[half - 1 + k] = right & 1 ? odd[right >> 1] : even[right >> 1];
  }
}

// The loops this processor runs best, chosen once; the portable ones do whatever they leave.
struct Loops {
  int (*pairs)(const uint8_t *, int, const Matrix &, uint8_t *, const RowChroma &);
  int (*across)(const int16_t *, const int16_t *, int, const AcrossTaps &, int16_t *);
  int (*down)(const DownRows &, const DownTaps &, int, uint8_t *);
};
int noPairs(const uint8_t *, int, const Matrix &, uint8_t *, const RowChroma &) { return 0; }
int noAcross(const int16_t *, const int16_t *, int, const AcrossTaps &, int16_t *) { return 0; }
int noDown(const DownRows &, const DownTaps &, int, uint8_t *) { return 0; }
constexpr Loops kPortable{noPairs, noAcross, noDown};

const Loops &loopsFor(ConversionLoops choice) {
  static const Loops fastest = haveAvx2() ? Loops{convertPairsAvx2, halveAcrossAvx2, halveDownAvx2} : kPortable;
  return choice == ConversionLoops::Fastest ? fastest : kPortable;
}

}  // namespace

void convertPicture(const BgrPicture &in, bool interlaced, ColourMatrix matrix, PlaneView y, PlaneView cb,
                    PlaneView cr, ConversionScratch &s, ConversionLoops choice) {
  static const AcrossTaps kAcross = acrossTaps();
  static const DownTaps kProgressive = downTaps(0.5);
  static const DownTaps kTopField = downTaps(0.25);
  static const DownTaps kBottomField = downTaps(0.75);
  const Loops &loops = loopsFor(choice);
  const Matrix &m = matrix == ColourMatrix::Bt709 ? kBt709 : kBt601;
  const int half = in.width / 2;
  const size_t rowSpan = static_cast<size_t>(half) + 2 * kMargin;
  s.even.resize(2 * rowSpan);
  s.odd.resize(2 * rowSpan);
  s.across.resize(2 * static_cast<size_t>(half) * static_cast<size_t>(in.height));
  int16_t *evenCb = s.even.data() + kMargin, *evenCr = evenCb + rowSpan;
  int16_t *oddCb = s.odd.data() + kMargin, *oddCr = oddCb + rowSpan;
  int16_t *acrossCb = s.across.data();
  int16_t *acrossCr = acrossCb + static_cast<size_t>(half) * static_cast<size_t>(in.height);
  const RowChroma chroma{{evenCb, evenCr}, {oddCb, oddCr}};

  for (int row = 0; row < in.height; ++row) {
    const uint8_t *pixels = in.topRow + row * in.stride;
    uint8_t *luma = y.data + row * y.stride;
    convertPairs(pixels, loops.pairs(pixels, half, m, luma, chroma), half, m, luma, chroma);
    mirrorMargins(evenCb, oddCb, half);
    mirrorMargins(evenCr, oddCr, half);
    int16_t *outCb = acrossCb + static_cast<size_t>(row) * half;
    int16_t *outCr = acrossCr + static_cast<size_t>(row) * half;
    halveAcross(evenCb, oddCb, loops.across(evenCb, oddCb, half, kAcross, outCb), half, kAcross, outCb);
    halveAcross(evenCr, oddCr, loops.across(evenCr, oddCr, half, kAcross, outCr), half, kAcross, outCr);
  }

  // Down, per frame or per field: the source rows of the output row and their taps.
  const int outRows = in.height / 2;
  DownRows rowsCb{}, rowsCr{};
  for (int c = 0; c < outRows; ++c) {
    const DownTaps *taps = &kProgressive;
    int field = 0, count = in.height, first = 2 * c - 5, step = 1;
    if (interlaced) {
      field = c & 1;
      taps = field ? &kBottomField : &kTopField;
      count = in.height / 2;
      first = 2 * (c >> 1) - 5;
      step = 2;
    }
    for (int k = 0; k < 12; ++k) {
      const int sourceRow = mirror(first + k, count) * step + field;
      rowsCb[static_cast<size_t>(k)] = acrossCb + static_cast<size_t>(sourceRow) * half;
      rowsCr[static_cast<size_t>(k)] = acrossCr + static_cast<size_t>(sourceRow) * half;
    }
    uint8_t *outCb = cb.data + c * cb.stride, *outCr = cr.data + c * cr.stride;
    halveDown(rowsCb, *taps, loops.down(rowsCb, *taps, half, outCb), half, outCb);
    halveDown(rowsCr, *taps, loops.down(rowsCr, *taps, half, outCr), half, outCr);
  }
}

}  // namespace pixenc
