/*
 * Lays out the results as fixed-width plain text and supplies the PID and time formatting that the
 * HTML report uses too. renderTable appends to one string from top to bottom: summary, streams,
 * indicators, buffers and the final verdict. Its rows pass through a printf-style helper that adds
 * the newline, so the column widths live in the format strings. Results are only read.
 */
#include <cstdarg>
#include <cstdio>

#include "check_limits.h"
#include "report.h"

namespace tscheck {

// A negative PID means none. Others get at least four hex digits: 256 gives 0x0100.
std::string pidText(int pid) {
  if (pid < 0) return "-";
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", pid);
  return b;
}

std::string secondsText(int64_t ticks) {
  if (ticks == kNoTime) return "-";
  char b[32];
  std::snprintf(b, sizeof b, "%.6f s", double(ticks) / double(kTicksPerSecond));
  return b;
}

namespace {
// The attribute lets the compiler check the arguments against the format; it stands on a separate
// declaration because GCC rejects it in this place on a definition.
std::string line(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char *format, ...) {
  // Text longer than 511 characters is cut, but the newline is added afterwards, so rows stay
  // separate.
  char b[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(b, sizeof b, format, args);
  va_end(args);
  return std::string(b) + "\n";
}
}  // namespace

std::string renderTable(const Results &r, const std::string &name) {
  std::string out = line("Stream check: %s", name.c_str());
  out += line("%lld packets of %d bytes, %.3f s, transport rate %.0f bit/s (PCR PID %s)",
              static_cast<long long>(r.packets), r.packetSize, double(r.duration) / double(kTicksPerSecond),
              r.transportRate, pidText(r.pcrPid).c_str());
  out += line("PCR jitter at most %.0f ns, PCR interval at most %.1f ms%s", r.pcrJitterMaxNs,
              r.pcrIntervalMaxMs, r.dvb ? " (DVB limits)" : "");
  if (r.pcrUnmeasured > 0)
    out +=
        line("Variable rate: the accuracy of %lld of %lld PCRs could not be judged against a constant rate",
             static_cast<long long>(r.pcrUnmeasured), static_cast<long long>(r.pcrCount));
  for (const StreamResult &s : r.streams) {
    out += line("  PID %s program %d: %s, %lld access units", pidText(s.pid).c_str(), s.program,
                s.description.c_str(), static_cast<long long>(s.accessUnits));
    if (s.havePcrPts) out += line("    PTS after arrival: %.1f to %.1f ms", s.pcrPtsMinMs, s.pcrPtsMaxMs);
  }
  out += "\n";
  // The widths must match those of the row format in the loop below. The longest indicator name
  // has 33 characters and just fits the 34.
  out += line("%-34s %-3s %8s %12s %14s %-7s %s", "Indicator", "Pri", "Count", "First packet", "First time",
              "PID", "Result");
  for (int i = 0; i < kIndicatorCount; ++i) {
    const IndicatorResult &x = r.indicators[static_cast<size_t>(i)];
    const IndicatorInfo &info = indicatorInfo(static_cast<IndicatorId>(i));
    // The strings made here are temporaries that live until the full statement ends, so their
    // c_str pointers hold through the call.
    out += line("%-34s %-3d %8lld %12s %14s %-7s %s", info.name, info.priority,
                static_cast<long long>(x.count), x.count ? std::to_string(x.firstPacket).c_str() : "-",
                x.count ? secondsText(x.firstTime).c_str() : "-", x.count ? pidText(x.firstPid).c_str() : "-",
                x.count ? "FAIL" : "pass");
  }
  out += "\n";
  out += line("%-6s %-7s %9s %11s %9s %10s %14s %s", "Buffer", "PID", "Size", "Peak", "Overflows",
              "Underflows", "First event", "Result");
  for (const BufferResult &b : r.buffers) {
    out += line("%-6s %-7s %9lld %11.0f %9lld %10lld %14s %s", bufferName(b.kind), pidText(b.pid).c_str(),
                static_cast<long long>(b.size), b.peak, static_cast<long long>(b.overflows),
                static_cast<long long>(b.underflows), secondsText(b.firstEventTime).c_str(),
                b.passed() ? "pass" : "FAIL");
  }
  if (!r.timed) out += "No PCR gives the stream a time base: the timing checks and buffers were not run.\n";
  out += line("\nResult: %s", r.passed() ? "PASS" : "FAIL");
  return out;
}

}  // namespace tscheck
