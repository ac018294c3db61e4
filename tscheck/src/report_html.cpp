// The HTML report: one file with its styles and charts inline, so it opens anywhere without a network.
#include <cstdio>

#include "check_limits.h"
#include "report.h"
#include "svg_chart.h"

namespace tscheck {

namespace {
// Escapes the text itself, so callers hand over plain text; text escaped beforehand would show its
// entities on the page. The class name is written as it stands; null leaves the attribute out.
std::string cell(const std::string &text, const char *cls = nullptr) {
  return cls ? "<td class=\"" + std::string(cls) + "\">" + escapeXml(text) + "</td>"
             : "<td>" + escapeXml(text) + "</td>";
}
// The two class names have to match the pass and fail rules in the style block of renderHtml, or
// the colours are lost.
std::string verdict(bool ok) {
  return ok ? "<td class=\"pass\">pass</td>" : "<td class=\"fail\">FAIL</td>";
}
// The format must take exactly one double. Output beyond 63 characters is cut.
std::string fixed(double v, const char *format) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}
}  // namespace

std::string renderHtml(const Results &r, const std::string &name) {
  std::string o =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Stream check: " +
      escapeXml(name) +
      "</title>\n<style>\n"
      "body{font-family:sans-serif;margin:24px;color:#222}table{border-collapse:collapse;margin:8px 0 20px}"
      "td,th{border:1px solid #ccc;padding:3px 8px;text-align:left}th{background:#eee}"
      ".pass{color:#1a7f1a}.fail{color:#fff;background:#c62828;font-weight:bold}"
      ".verdict{font-size:20px;font-weight:bold}svg{display:block;margin:8px 0 16px}\n"
      "</style></head><body>\n";
  o += "<h1>Stream check: " + escapeXml(name) + "</h1>\n";
  // Each alternative holds the end of the class attribute together with the visible word, so
  // colour and text cannot disagree.
  o += std::string("<p class=\"verdict ") + (r.passed() ? "pass\">PASS" : "fail\">FAIL") + "</p>\n";
  o += "<p>" + std::to_string(r.packets) + " packets of " + std::to_string(r.packetSize) + " bytes, " +
       fixed(double(r.duration) / double(kTicksPerSecond), "%.3f") + " s, transport rate " +
       fixed(r.transportRate, "%.0f") + " bit/s from the PCRs of PID " + escapeXml(pidText(r.pcrPid)) +
       "; PCR jitter at most " + fixed(r.pcrJitterMaxNs, "%.0f") + " ns, PCR interval at most " +
       fixed(r.pcrIntervalMaxMs, "%.1f") + " ms" + (r.dvb ? " (DVB limits)" : "") + ".</p>\n";
  if (r.pcrUnmeasured > 0)
    o += "<p>Variable rate: the accuracy of " + std::to_string(r.pcrUnmeasured) + " of " +
         std::to_string(r.pcrCount) + " PCRs could not be judged against a constant rate.</p>\n";
  if (!r.timed)
    o += "<p class=\"fail\">No PCR gives the stream a time base: timing checks and buffers were not "
         "run.</p>\n";
  o += "<h2>Elementary streams</h2>\n<table><tr><th>PID</th><th>Program</th><th>Stream</th><th>Access "
       "units</th>"
       "<th>PTS after arrival</th></tr>\n";
  for (const StreamResult &s : r.streams) {
    // Without a PTS measurement both bounds still hold their default 0, so a dash stands in for a
    // misleading range of 0.0 to 0.0 ms.
    o += "<tr>" + cell(pidText(s.pid)) + cell(std::to_string(s.program)) + cell(s.description) +
         cell(std::to_string(s.accessUnits)) +
         cell(s.havePcrPts ? fixed(s.pcrPtsMinMs, "%.1f") + " to " + fixed(s.pcrPtsMaxMs, "%.1f") + " ms"
                           : "-") +
         "</tr>\n";
  }
  o += "</table>\n<h2>ETSI TR 101 290 "
       "indicators</h2>\n<table><tr><th>Indicator</th><th>Priority</th><th>Count</th>"
       "<th>First packet</th><th>First time</th><th>PIDs</th><th>Result</th></tr>\n";
  // The same number picks the result and its name and priority, so the results array and the table
  // behind indicatorInfo must both follow the order of IndicatorId.
  for (int i = 0; i < kIndicatorCount; ++i) {
    const IndicatorResult &x = r.indicators[static_cast<size_t>(i)];
    const IndicatorInfo &info = indicatorInfo(static_cast<IndicatorId>(i));
    std::string pids;
    // The separator depends on what is already there, so none leads or trails: PIDs 256 and 257
    // give 0x0100 0x0101.
    for (int p : x.pids) pids += (pids.empty() ? "" : " ") + pidText(p);
    // At a count of 0 the first packet still holds its default -1, so the count decides between
    // figure and dash.
    o += "<tr>" + cell(info.name) + cell(std::to_string(info.priority)) + cell(std::to_string(x.count)) +
         cell(x.count ? std::to_string(x.firstPacket) : "-") +
         cell(x.count ? secondsText(x.firstTime) : "-") + cell(pids.empty() ? "-" : pids) +
         verdict(x.count == 0) + "</tr>\n";
  }
  o += "</table>\n<h2>T-STD buffers (ISO/IEC 13818-1 "
       "2.4.2)</h2>\n<table><tr><th>Buffer</th><th>PID</th><th>Size</th>"
       "<th>Peak</th><th>Overflows</th><th>Underflows</th><th>First "
       "event</th><th>Model</th><th>Result</th></tr>\n";
  for (const BufferResult &b : r.buffers) {
    // A buffer without events keeps kNoTime, which secondsText turns into a dash.
    o += "<tr>" + cell(bufferName(b.kind)) + cell(pidText(b.pid)) + cell(std::to_string(b.size)) +
         cell(fixed(b.peak, "%.0f")) + cell(std::to_string(b.overflows)) +
         cell(std::to_string(b.underflows)) + cell(secondsText(b.firstEventTime)) + cell(b.method) +
         verdict(b.passed()) + "</tr>\n";
  }
  o += "</table>\n<h2>Charts</h2>\n";
  // The chart is markup already and goes in unescaped; escaping it would print its source.
  for (const Chart &c : renderCharts(r)) o += c.svg;
  o += "</body></html>\n";
  return o;
}

}  // namespace tscheck
