// The renderers of a check's results: the pass/fail table, JSON and the HTML report with its charts.
#pragma once
#include <string>
#include <vector>

#include "results.h"

namespace tscheck {

std::string pidText(int pid);            // "0x0021", or "-" for none
std::string secondsText(int64_t ticks);  // "1.234567 s", or "-" for none
std::string renderTable(const Results &r, const std::string &name);
std::string renderJson(const Results &r, const std::string &name);
std::string renderHtml(const Results &r, const std::string &name);

struct Chart {
  std::string title;
  std::string svg;
};
std::vector<Chart> renderCharts(const Results &r);

}  // namespace tscheck
