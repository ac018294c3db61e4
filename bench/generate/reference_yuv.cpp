// Reads raw RGB frames (3 bytes a pixel, red first, rows top-down) from standard input and writes
// their exact studio-range Y'CbCr 4:2:0 (planar, 8 bits) to standard output: the matrix in floating
// point, rounded once; chroma low-passed with a Lanczos-3 kernel at the 4:2:0 siting of MPEG-2
// (horizontally on the even luma samples; vertically midway between two rows of the frame, or for
// interlaced pictures a quarter and three quarters of the way between two rows of each field).
//
// usage: reference_yuv WIDTH HEIGHT frame|field 709|601 < rgb > yuv
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Taps of the kernel stretched by 2 (a halving) for samples floor(centre) - 6 .. floor(centre) + 7;
// only the fraction of the centre matters, and the sitings use four fractions.
struct Taps {
  double fraction = -1;
  double w[14];
};

const Taps &tapsFor(double fraction) {
  static Taps cache[4];
  for (Taps &t : cache)
    if (t.fraction == fraction) return t;
  for (Taps &t : cache) {
    if (t.fraction >= 0) continue;
    t.fraction = fraction;
    for (int k = 0; k < 14; ++k) t.w[k] = lanczos3((k - 6 - fraction) / 2.0);
    return t;
  }
  std::fprintf(stderr, "reference_yuv: unexpected siting\n");
  std::exit(1);
}

// The weighted mean of the input samples around `centre`, the edges mirrored.
void halve(const std::vector<double> &in, int count, int stride, double centre, int base, double &out) {
  const int first = static_cast<int>(std::floor(centre)) - 6;
  const Taps &t = tapsFor(centre - std::floor(centre));
  double sum = 0, weights = 0;
  for (int k = 0; k < 14; ++k) {
    if (t.w[k] == 0) continue;
    int j = first + k;
    while (j < 0 || j >= count) j = j < 0 ? -j - 1 : 2 * count - 1 - j;  // mirror about the edges
    sum += t.w[k] * in[static_cast<size_t>(base + j * stride)];
    weights += t.w[k];
  }
  out = sum / weights;
}

uint8_t clampRound(double v) {
  const double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: reference_yuv WIDTH HEIGHT frame|field 709|601 < rgb > yuv\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  const bool field = std::string(argv[3]) == "field";
  const bool bt709 = std::string(argv[4]) == "709";
  if (w <= 0 || h <= 0 || w % 2 || h % (field ? 4 : 2)) {
    std::fprintf(stderr, "reference_yuv: bad size\n");
    return 2;
  }
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
  const size_t pixels = static_cast<size_t>(w) * h;
  std::vector<uint8_t> rgb(pixels * 3), out(pixels * 3 / 2);
  std::vector<double> cb(pixels), cr(pixels), cbh(pixels / 2), crh(pixels / 2);
  while (std::fread(rgb.data(), 1, rgb.size(), stdin) == rgb.size()) {
    for (size_t i = 0; i < pixels; ++i) {
      const double r = rgb[3 * i] / 255.0, g = rgb[3 * i + 1] / 255.0, b = rgb[3 * i + 2] / 255.0;
      const double y = kr * r + kg * g + kb * b;
      out[i] = clampRound(16.0 + 219.0 * y);
      cb[i] = 224.0 * (b - y) / (2.0 * (1.0 - kb));
      cr[i] = 224.0 * (r - y) / (2.0 * (1.0 - kr));
    }
    const int cw = w / 2, ch = h / 2;
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < cw; ++x) {
        halve(cb, w, 1, 2.0 * x, row * w, cbh[static_cast<size_t>(row * cw + x)]);
        halve(cr, w, 1, 2.0 * x, row * w, crh[static_cast<size_t>(row * cw + x)]);
      }
    uint8_t *u = out.data() + pixels, *v = u + pixels / 4;
    for (int row = 0; row < ch; ++row)
      for (int x = 0; x < cw; ++x) {
        double a = 0, c = 0;
        if (!field) {
          halve(cbh, h, cw, 2.0 * row + 0.5, x, a);
          halve(crh, h, cw, 2.0 * row + 0.5, x, c);
        } else {
          // Chroma row `row` belongs to field row & 1; within its field it is row / 2.
          const int f = row & 1, k = row >> 1;
          const double centre = 2.0 * k + (f == 0 ? 0.25 : 0.75);
          halve(cbh, h / 2, 2 * cw, centre, f * cw + x, a);
          halve(crh, h / 2, 2 * cw, centre, f * cw + x, c);
        }
        u[row * cw + x] = clampRound(128.0 + a);
        v[row * cw + x] = clampRound(128.0 + c);
      }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
  }
  return 0;
}
