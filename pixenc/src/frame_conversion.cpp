#include "frame_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pixenc {
namespace {

constexpr int kShift = 16;
constexpr int kChromaUnitShift = 5;  // chroma kept in 1/32 of a code value between the passes
constexpr int kTapBits = 8;          // each filter's taps sum to 256
constexpr int kMargin = 3;           // odd samples beyond each end of a row, mirrored

constexpr int32_t fixedPoint(double v) { return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }

struct Matrix {
  int32_t yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
};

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
constexpr int32_t kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma leaves the first pass in 1/32 units around 128, rounded.
constexpr int32_t kChromaOffset = (128 << kShift) + (1 << (kShift - kChromaUnitShift - 1));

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
struct AcrossTaps {
  int32_t centre, t1, t3, t5;
};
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

inline uint8_t chromaByte(int32_t v) {
  // The sum is in 1/32 units times 256 per pass; round to a code value and keep it inside 1..254.
  int32_t c = (v + (1 << (kChromaUnitShift + kTapBits - 1))) >> (kChromaUnitShift + kTapBits);
  return static_cast<uint8_t>(std::clamp(c, 1, 254));
}

// One row: luma out, chroma (both planes) halved across into `across`.
void convertRow(const uint8_t *bgr, int width, const Matrix &m, uint8_t *luma, int16_t *evenCb, int16_t *oddCb,
                int16_t *evenCr, int16_t *oddCr) {
  for (int x = 0; x < width; ++x) {
    const int32_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
    luma[x] = static_cast<uint8_t>((m.yr * r + m.yg * g + m.yb * b + kLumaOffset) >> kShift);
    const auto cb = static_cast<int16_t>((m.cbr * r + m.cbg * g + m.cbb * b + kChromaOffset) >> (kShift - kChromaUnitShift));
    const auto cr = static_cast<int16_t>((m.crr * r + m.crg * g + m.crb * b + kChromaOffset) >> (kShift - kChromaUnitShift));
    if (x & 1) {
      oddCb[x >> 1] = cb;
      oddCr[x >> 1] = cr;
    } else {
      evenCb[x >> 1] = cb;
      evenCr[x >> 1] = cr;
    }
  }
}

void halveAcross(const int16_t *even, const int16_t *odd, int half, const AcrossTaps &t, int32_t *out) {
  // odd[-3..-1] and odd[half..half+2] hold the mirrored samples.
  for (int x = 0; x < half; ++x)
    out[x] = t.centre * even[x] + t.t1 * (odd[x - 1] + odd[x]) + t.t3 * (odd[x - 2] + odd[x + 1]) +
             t.t5 * (odd[x - 3] + odd[x + 2]);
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

}  // namespace

void convertPicture(const BgrPicture &in, bool interlaced, ColourMatrix matrix, PlaneView y, PlaneView cb,
                    PlaneView cr, ConversionScratch &s) {
  static const AcrossTaps kAcross = acrossTaps();
  static const std::array<int32_t, 12> kProgressive = downTaps(0.5);
  static const std::array<int32_t, 12> kTopField = downTaps(0.25);
  static const std::array<int32_t, 12> kBottomField = downTaps(0.75);
  const Matrix &m = matrix == ColourMatrix::Bt709 ? kBt709 : kBt601;
  const int half = in.width / 2;
  const size_t rowSpan = static_cast<size_t>(half) + 2 * kMargin;
  s.even.resize(2 * rowSpan);
  s.odd.resize(2 * rowSpan);
  s.across.resize(2 * static_cast<size_t>(half) * static_cast<size_t>(in.height));
  int16_t *evenCb = s.even.data() + kMargin, *evenCr = evenCb + rowSpan;
  int16_t *oddCb = s.odd.data() + kMargin, *oddCr = oddCb + rowSpan;
  int32_t *acrossCb = s.across.data();
  int32_t *acrossCr = acrossCb + static_cast<size_t>(half) * static_cast<size_t>(in.height);

  for (int row = 0; row < in.height; ++row) {
    convertRow(in.topRow + row * in.stride, in.width, m, y.data + row * y.stride, evenCb, oddCb, evenCr, oddCr);
    mirrorMargins(evenCb, oddCb, half);
    mirrorMargins(evenCr, oddCr, half);
    halveAcross(evenCb, oddCb, half, kAcross, acrossCb + static_cast<size_t>(row) * half);
    halveAcross(evenCr, oddCr, half, kAcross, acrossCr + static_cast<size_t>(row) * half);
  }

  // Down, per frame or per field: the source rows of the output row and their taps.
  const int outRows = in.height / 2;
  std::array<const int32_t *, 12> rowsCb{}, rowsCr{};
  for (int c = 0; c < outRows; ++c) {
    const std::array<int32_t, 12> *taps = &kProgressive;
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
    const std::array<int32_t, 12> &t = *taps;
    for (int x = 0; x < half; ++x) {
      int64_t sumCb = 0, sumCr = 0;
      for (int k = 0; k < 12; ++k) {
        sumCb += int64_t{t[static_cast<size_t>(k)]} * rowsCb[static_cast<size_t>(k)][x];
        sumCr += int64_t{t[static_cast<size_t>(k)]} * rowsCr[static_cast<size_t>(k)][x];
      }
      outCb[x] = chromaByte(static_cast<int32_t>((sumCb + (1 << (kTapBits - 1))) >> kTapBits));
      outCr[x] = chromaByte(static_cast<int32_t>((sumCr + (1 << (kTapBits - 1))) >> kTapBits));
    }
  }
}

}  // namespace pixenc
