// Draws series as SVG charts: every pixel column shows the minimum and maximum of the samples that fall
// in it, so a chart of hours stays a few thousand points and hides no peak.
#pragma once
#include <string>
#include <vector>

#include "series.h"

namespace tscheck {

struct ChartLine {
  const Series *series;
  std::string label;
  std::string colour;
};

struct ChartSpec {
  std::string title;
  std::string unit;  // of the values, shown on the axis
  std::vector<ChartLine> lines;
  std::vector<double> limits;  // horizontal limit lines (a buffer's size, ± an accuracy bound)
  int64_t duration = 0;        // ticks the time axis spans
  bool fromZero = true;        // the value axis starts at 0
};

std::string renderChartSvg(const ChartSpec &spec);
std::string escapeXml(const std::string &s);

}  // namespace tscheck
