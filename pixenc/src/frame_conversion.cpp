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

// The arithmetic loops also come in an AVX2 build, chosen at load time where the processor has it
// (SSE2 alone has no 32-bit multiply across lanes).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PIXENC_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PIXENC_VECTOR_CLONES
#endif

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
  // The sum is in 1/32 units times 256; round to a code value and keep it inside 1..254.
  int32_t c = (v + (1 << (kChromaUnitShift + kTapBits - 1))) >> (kChromaUnitShift + kTapBits);
  return static_cast<uint8_t>(std::clamp(c, 1, 254));
}

// One row's pixels split by colour and by even or odd column, so the arithmetic below runs on
// contiguous arrays (the 3-byte pixels themselves defeat the vectoriser).
using SplitRow = ConversionScratch::Split;

PIXENC_VECTOR_CLONES void splitRow(const uint8_t *__restrict bgr, int half, SplitRow &row) {
  uint8_t *__restrict b0 = row.b[0], *__restrict g0 = row.g[0], *__restrict r0 = row.r[0];
  uint8_t *__restrict b1 = row.b[1], *__restrict g1 = row.g[1], *__restrict r1 = row.r[1];
  for (int i = 0; i < half; ++i) {
    const uint8_t *p = bgr + 6 * i;
    b0[i] = p[0];
    g0[i] = p[1];
    r0[i] = p[2];
    b1[i] = p[3];
    g1[i] = p[4];
    r1[i] = p[5];
  }
}

// Luma of one column class: 16.16 fixed point, rounded.
PIXENC_VECTOR_CLONES void lumaOf(const uint8_t *__restrict r, const uint8_t *__restrict g, const uint8_t *__restrict b, int n, int32_t kr,
            int32_t kg, int32_t kb, int32_t *__restrict y) {
  for (int i = 0; i < n; ++i) y[i] = (kr * r[i] + kg * g[i] + kb * b[i] + kLumaOffset) >> kShift;
}

// Chroma of one column class in 1/32 units around 128, rounded.
PIXENC_VECTOR_CLONES void chromaOf(const uint8_t *__restrict r, const uint8_t *__restrict g, const uint8_t *__restrict b, int n, int32_t kr,
              int32_t kg, int32_t kb, int16_t *__restrict c) {
  for (int i = 0; i < n; ++i)
    c[i] = static_cast<int16_t>((kr * r[i] + kg * g[i] + kb * b[i] + kChromaOffset) >> (kShift - kChromaUnitShift));
}

PIXENC_VECTOR_CLONES void interleaveLuma(const int32_t *__restrict even, const int32_t *__restrict odd, int half, uint8_t *__restrict luma) {
  for (int i = 0; i < half; ++i) {
    luma[2 * i] = static_cast<uint8_t>(even[i]);
    luma[2 * i + 1] = static_cast<uint8_t>(odd[i]);
  }
}

// One row: luma out, each plane's chroma at the even and at the odd pixels apart (width even).
void convertRow(SplitRow &row, int half, const Matrix &m, uint8_t *luma, int16_t *const chroma[2][2]) {
  for (int k = 0; k < 2; ++k) {
    lumaOf(row.r[k], row.g[k], row.b[k], half, m.yr, m.yg, m.yb, row.luma.data() + k * half);
    chromaOf(row.r[k], row.g[k], row.b[k], half, m.cbr, m.cbg, m.cbb, chroma[0][k]);
    chromaOf(row.r[k], row.g[k], row.b[k], half, m.crr, m.crg, m.crb, chroma[1][k]);
  }
  interleaveLuma(row.luma.data(), row.luma.data() + half, half, luma);
}

// Back in 1/32 units, rounded, between the passes.
PIXENC_VECTOR_CLONES void halveAcross(const int16_t *__restrict even, const int16_t *__restrict odd, int half, const AcrossTaps &t,
                 int16_t *__restrict out) {
  // odd[-3..-1] and odd[half..half+2] hold the mirrored samples.
  for (int x = 0; x < half; ++x) {
    const int32_t sum = t.centre * even[x] + t.t1 * (odd[x - 1] + odd[x]) + t.t3 * (odd[x - 2] + odd[x + 1]) +
                        t.t5 * (odd[x - 3] + odd[x + 2]);
    out[x] = static_cast<int16_t>((sum + (1 << (kTapBits - 1))) >> kTapBits);
  }
}

// One output row of a plane from its 12 source rows (1/32 units).
PIXENC_VECTOR_CLONES void halveDown(const std::array<const int16_t *, 12> &rows, const std::array<int32_t, 12> &t, int half,
               uint8_t *__restrict out) {
  const int16_t *__restrict r0 = rows[0], *__restrict r1 = rows[1], *__restrict r2 = rows[2],
                            *__restrict r3 = rows[3], *__restrict r4 = rows[4], *__restrict r5 = rows[5],
                            *__restrict r6 = rows[6], *__restrict r7 = rows[7], *__restrict r8 = rows[8],
                            *__restrict r9 = rows[9], *__restrict r10 = rows[10], *__restrict r11 = rows[11];
  for (int x = 0; x < half; ++x) {
    const int32_t sum = t[0] * r0[x] + t[1] * r1[x] + t[2] * r2[x] + t[3] * r3[x] + t[4] * r4[x] + t[5] * r5[x] +
                        t[6] * r6[x] + t[7] * r7[x] + t[8] * r8[x] + t[9] * r9[x] + t[10] * r10[x] +
                        t[11] * r11[x];
    out[x] = chromaByte(sum);
  }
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

void ConversionScratch::Split::size(int half) {
  bytes.resize(6 * static_cast<size_t>(half));
  for (int k = 0; k < 2; ++k) {
    b[k] = bytes.data() + static_cast<size_t>(3 * k) * static_cast<size_t>(half);
    g[k] = b[k] + half;
    r[k] = g[k] + half;
  }
  luma.resize(2 * static_cast<size_t>(half));
}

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
  s.split.size(half);
  int16_t *acrossCb = s.across.data();
  int16_t *acrossCr = acrossCb + static_cast<size_t>(half) * static_cast<size_t>(in.height);

  for (int row = 0; row < in.height; ++row) {
    splitRow(in.topRow + row * in.stride, half, s.split);
    int16_t *const chroma[2][2] = {{evenCb, oddCb}, {evenCr, oddCr}};
    convertRow(s.split, half, m, y.data + row * y.stride, chroma);
    mirrorMargins(evenCb, oddCb, half);
    mirrorMargins(evenCr, oddCr, half);
    halveAcross(evenCb, oddCb, half, kAcross, acrossCb + static_cast<size_t>(row) * half);
    halveAcross(evenCr, oddCr, half, kAcross, acrossCr + static_cast<size_t>(row) * half);
  }

  // Down, per frame or per field: the source rows of the output row and their taps.
  const int outRows = in.height / 2;
  std::array<const int16_t *, 12> rowsCb{}, rowsCr{};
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
    halveDown(rowsCb, *taps, half, cb.data + c * cb.stride);
    halveDown(rowsCr, *taps, half, cr.data + c * cr.stride);
  }
}

}  // namespace pixenc
