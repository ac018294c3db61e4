/*
 * Draws one chart as a self-contained SVG string. A first pass over the lines and limits fixes the
 * value range, which every vertical coordinate then depends on; after that the frame, grid, limit
 * lines, envelopes and legend are appended in painting order, later elements covering earlier
 * ones. Each series is first reduced to one minimum/maximum pair per pixel column, so the output
 * size is bounded by the plot width, not by the number of samples.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "check_limits.h"

namespace tscheck {

namespace {
constexpr int kWidth = 960, kHeight = 240;
constexpr int kLeft = 70, kRight = 16, kTop = 28, kBottom = 34;
// 874 by 178 pixels. The width is also the number of columns a series is reduced to, so one column
// is one pixel.
constexpr int kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

// Appends what "%.1f" prints, without printf's cost (a chart has thousands of coordinates): the exact
// binary value times ten, rounded half to even as printf rounds it. Values beyond 1e15 go to printf.
void appendNum(std::string &out, double v) {
  char b[32];
  // Written as a negated comparison so that NaN, which fails every comparison, goes to printf
  // together with infinities and huge values.
  if (!(std::fabs(v) < 1e15)) {
    std::snprintf(b, sizeof b, "%.1f", v);
    out += b;
    return;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  int biased = static_cast<int>(bits >> 52 & 0x7FF);
  // Puts back the leading one bit that a normal double does not store.
  uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | uint64_t(1) << 52;  // |v| = m / 2^k
  int k = 1075 - biased;
  uint64_t n = 0;  // |v| x 10, rounded
  if (biased == 0 || k >= 64) {
    n = 0;  // zero, or below 2^-10: rounds to 0.0
  } else if (k <= 0) {
    n = (m << -k) * 10;
  } else {
    // The low k bits of q are the fraction that is cut off. 0.25 gives n = 2 with a remainder of
    // exactly half, and the even 2 stays: 0.2. 0.75 gives n = 7 with the same tie, and the odd 7
    // goes up: 0.8.
    uint64_t q = m * 10;  // below 2^57
    n = q >> k;
    uint64_t rest = q & ((uint64_t(1) << k) - 1), half = uint64_t(1) << (k - 1);
    if (rest > half || (rest == half && (n & 1))) ++n;
  }
  // Digits are produced lowest first, so the text is built backwards from the end of the buffer.
  char *p = b + sizeof b;
  *--p = char('0' + n % 10);
  *--p = '.';
  n /= 10;
  // Runs at least once, so values below one keep their zero before the point.
  do {
    *--p = char('0' + n % 10);
    n /= 10;
  } while (n);
  // Taken from the sign bit, not from the rounded value: -0.04 becomes -0.0, as with printf.
  if (bits >> 63) *--p = '-';
  out.append(p, b + sizeof b);
}

std::string num(double v) {
  std::string s;
  appendNum(s, v);
  return s;
}

std::string valueLabel(double v, const std::string &unit) {
  char b[48];
  // The magnitude picks the scale, so negative values shorten alike: -12345 becomes -12.3k.
  double a = std::fabs(v);
  if (a >= 1e6) {
    std::snprintf(b, sizeof b, "%.3gM", v / 1e6);
  } else if (a >= 1e4) {
    std::snprintf(b, sizeof b, "%.3gk", v / 1e3);
  } else {
    std::snprintf(b, sizeof b, "%.4g", v);
  }
  return std::string(b) + (unit.empty() ? "" : " " + unit);
}

struct Column {
  double min = 0, max = 0, last = 0;
  bool used = false;
};

// The per-column envelope of one series over [0, duration].
std::vector<Column> columns(const Series &s, int64_t duration) {
  std::vector<Column> c(kPlotW);
  if (s.empty() || duration <= 0) return c;
  const auto &slots = s.slots();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].used) continue;
    // Slot times count from the chart's zero. With a duration of 2700000 ticks, a slot at 1350000
    // falls into column 437 of 874.
    double t = double(s.start() + int64_t(i) * s.span());
    // Samples past the last packet (decoding times after it) land in the last column.
    double fx = std::clamp(t / double(duration) * kPlotW, 0.0, double(kPlotW - 1));
    int x = static_cast<int>(fx);
    Column &col = c[static_cast<size_t>(x)];
    if (!col.used) {
      col = {slots[i].min, slots[i].max, slots[i].last, true};
    } else {
      col.min = std::min(col.min, slots[i].min);
      col.max = std::max(col.max, slots[i].max);
    }
    // Slots are visited in time order, so the latest one in a column decides the value carried on.
    col.last = slots[i].last;
  }
  // Between two samples the value holds: a column without one carries the last value on.
  int first = -1, last = -1;
  for (int x = 0; x < kPlotW; ++x)
    if (c[static_cast<size_t>(x)].used) {
      if (first < 0) first = x;
      last = x;
    }
  // Going left to right, the column before is already filled. Columns before the first sample and
  // after the last one stay unused.
  for (int x = first + 1; first >= 0 && x < last; ++x) {
    Column &col = c[static_cast<size_t>(x)];
    if (!col.used) {
      double v = c[static_cast<size_t>(x - 1)].last;
      col = {v, v, v, true};
    }
  }
  return c;
}
}  // namespace

std::string escapeXml(const std::string &s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::string renderChartSvg(const ChartSpec &spec) {
  double lo = 0, hi = 0;
  bool any = false;
  for (const ChartLine &l : spec.lines) {
    if (l.series->empty()) continue;
    lo = any ? std::min(lo, l.series->min()) : l.series->min();
    hi = any ? std::max(hi, l.series->max()) : l.series->max();
    any = true;
  }
  // Limits widen the range too, so their lines stay inside the plot even when no sample comes near
  // them.
  for (double v : spec.limits) {
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (spec.fromZero) lo = std::min(lo, 0.0);
  // No data or a constant value would leave an empty range and make y() divide by zero.
  if (hi <= lo) hi = lo + 1;
  double pad = (hi - lo) * 0.05;
  hi += pad;
  // With a zero baseline and nothing negative there is no padding below, so zero lies exactly on
  // the bottom edge.
  if (!spec.fromZero || lo < 0) lo -= pad;
  // SVG y grows downwards: lo maps to 206, the bottom edge, and hi to 28, the top.
  auto y = [&](double v) { return kTop + kPlotH - (v - lo) / (hi - lo) * kPlotH; };

  std::string o = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
                  "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
                  " " + std::to_string(kHeight) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  o += "<text x=\"" + std::to_string(kLeft) + "\" y=\"18\" font-size=\"13\" font-weight=\"bold\">" +
       escapeXml(spec.title) + "</text>\n";
  o += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
       std::to_string(kPlotW) + "\" height=\"" + std::to_string(kPlotH) +
       "\" fill=\"#f7f7f7\" stroke=\"#999\"/>\n";
  // Axes: five value marks, six time marks.
  for (int i = 0; i <= 4; ++i) {
    double v = lo + (hi - lo) * i / 4;
    o += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + kPlotW) + "\" y1=\"" +
         num(y(v)) + "\" y2=\"" + num(y(v)) + "\" stroke=\"#e0e0e0\"/>";
    o += "<text x=\"" + std::to_string(kLeft - 4) + "\" y=\"" + num(y(v) + 4) + "\" text-anchor=\"end\">" +
         escapeXml(valueLabel(v, spec.unit)) + "</text>\n";
  }
  for (int i = 0; i <= 5; ++i) {
    double x = kLeft + double(kPlotW) * i / 5;
    double s = double(spec.duration) / double(kTicksPerSecond) * i / 5;
    char b[32];
    std::snprintf(b, sizeof b, "%.3g s", s);
    o += "<text x=\"" + num(x) + "\" y=\"" + std::to_string(kTop + kPlotH + 16) +
         "\" text-anchor=\"middle\">" + b + "</text>\n";
  }
  for (double v : spec.limits)
    o += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + kPlotW) + "\" y1=\"" +
         num(y(v)) + "\" y2=\"" + num(y(v)) + "\" stroke=\"#d00\" stroke-dasharray=\"6 4\"/>\n";
  // Envelopes: one polygon per run of columns with samples, upper edge along the maxima, back along the
  // minima.
  int legendX = kLeft + kPlotW;
  // Backwards, so that the first line is painted last, on top, and the legend, filled from the
  // right edge, still reads in the given order.
  for (auto it = spec.lines.rbegin(); it != spec.lines.rend(); ++it) {
    const ChartLine &l = *it;
    std::vector<Column> c = columns(*l.series, spec.duration);
    std::string d;
    // Two points per column of about 12 characters each, such as "943.0,206.0 ".
    d.reserve(c.size() * 24);
    size_t i = 0;
    while (i < c.size()) {
      if (!c[i].used) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < c.size() && c[j].used) ++j;
      auto point = [&d](double px, double py) {
        appendNum(d, px);
        d += ',';
        appendNum(d, py);
        d += ' ';
      };
      d += "M";
      for (size_t k = i; k < j; ++k) point(kLeft + double(k), y(c[k].max));
      // The way back uses each column's right edge, so a single column with equal minimum and
      // maximum still has a width. The test before the decrement lets the unsigned index stop at
      // zero.
      for (size_t k = j; k-- > i;) point(kLeft + double(k) + 1, y(c[k].min));
      d += "Z";
      i = j;
    }
    // A series without samples draws no path but keeps its legend entry.
    if (!d.empty())
      o += "<path d=\"" + d + "\" fill=\"" + l.colour + "\" fill-opacity=\"0.45\" stroke=\"" + l.colour +
           "\" stroke-width=\"1\"/>\n";
    // Estimates the text at 7 pixels per byte, plus 14 for the colour box and an 8 pixel gap: a
    // four-letter label moves the position left by 50.
    legendX -= 8 + 7 * static_cast<int>(l.label.size()) + 14;
    o += "<rect x=\"" + std::to_string(legendX) + "\" y=\"9\" width=\"10\" height=\"10\" fill=\"" + l.colour +
         "\"/>";
    o += "<text x=\"" + std::to_string(legendX + 14) + "\" y=\"18\">" + escapeXml(l.label) + "</text>\n";
  }
  o += "</svg>\n";
  return o;
}

}  // namespace tscheck
