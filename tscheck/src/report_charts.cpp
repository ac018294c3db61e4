// Which charts a report has: every buffer against its size, the PCR jitter and interval, and the bit
// rate of the busiest PIDs.
#include <algorithm>

#include "check_limits.h"
#include "report.h"
#include "svg_chart.h"

namespace tscheck {

namespace {
constexpr size_t kBitrateLines = 8;
const char *const kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                                "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

// Buffers may belong to a PID that is not among the streams; those get the fallback text.
std::string streamLabel(const Results &r, int pid) {
  for (const StreamResult &s : r.streams)
    if (s.pid == pid) return s.description;
  return "program information";
}
}  // namespace

// A series without samples gets no chart, so the number of charts varies and callers should go by
// title, not by index.
std::vector<Chart> renderCharts(const Results &r) {
  std::vector<Chart> out;
  // Keeps the time span at 1 tick or more, even for an empty result.
  int64_t duration = std::max<int64_t>(r.duration, 1);
  for (const BufferResult &b : r.buffers) {
    ChartSpec spec;
    spec.title = std::string(bufferName(b.kind)) + " of PID " + pidText(b.pid) + " (" +
                 streamLabel(r, b.pid) + "): occupancy against " + std::to_string(b.size) + " bytes";
    spec.unit = "B";
    // The chart takes the address of the series in r, which outlives spec. A buffer that failed
    // its check is drawn in red, one that passed in blue.
    spec.lines.push_back({&b.occupancy, bufferName(b.kind), b.passed() ? "#1f77b4" : "#d62728"});
    spec.limits.push_back(double(b.size));
    spec.duration = duration;
    out.push_back({spec.title, renderChartSvg(spec)});
  }
  if (!r.pcrJitterNs.empty()) {
    ChartSpec spec;
    spec.title = "PCR jitter of PID " + pidText(r.pcrPid) + " against the constant-rate line (limit ±500 ns)";
    spec.unit = "ns";
    spec.lines.push_back({&r.pcrJitterNs, "jitter", "#2ca02c"});
    // Jitter has a sign, so the limit is drawn on both sides of zero and the axis may not start at
    // zero.
    spec.limits = {kPcrAccuracyNs, -kPcrAccuracyNs};
    spec.duration = duration;
    spec.fromZero = false;
    out.push_back({spec.title, renderChartSvg(spec)});
  }
  if (!r.pcrIntervalMs.empty()) {
    ChartSpec spec;
    // The limit follows the kind of stream checked and is turned from ticks into the milliseconds
    // the series uses.
    double limit = double(r.dvb ? kPcrIntervalDvb : kPcrInterval) / double(kTicksPerMs);
    spec.title =
        "PCR interval of PID " + pidText(r.pcrPid) + " (limit " + std::to_string(int(limit)) + " ms)";
    spec.unit = "ms";
    spec.lines.push_back({&r.pcrIntervalMs, "interval", "#9467bd"});
    spec.limits = {limit};
    spec.duration = duration;
    out.push_back({spec.title, renderChartSvg(spec)});
  }
  std::vector<const PidResult *> busiest;
  for (const PidResult &p : r.pids)
    if (!p.bitrate.empty()) busiest.push_back(&p);
  // Ranks by peak rate, not by average; PIDs with equal peaks keep their order in r.pids, so the
  // same result gives the same chart.
  std::stable_sort(busiest.begin(), busiest.end(), [](const PidResult *a, const PidResult *b) {
    return a->bitrate.max() > b->bitrate.max();
  });
  // Cutting comes after sorting: of 12 PIDs the 8 with the highest peaks stay. Each then has a
  // colour of its own, as kColours has 8 entries; a higher kBitrateLines would make colours
  // repeat.
  if (busiest.size() > kBitrateLines) busiest.resize(kBitrateLines);
  if (!busiest.empty()) {
    ChartSpec spec;
    spec.title = "Bit rate per PID (100 ms windows)";
    spec.unit = "bit/s";
    for (size_t i = 0; i < busiest.size(); ++i)
      spec.lines.push_back({&busiest[i]->bitrate, pidText(busiest[i]->pid), kColours[i % 8]});
    spec.duration = duration;
    out.push_back({spec.title, renderChartSvg(spec)});
  }
  return out;
}

}  // namespace tscheck
