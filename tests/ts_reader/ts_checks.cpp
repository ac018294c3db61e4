// Checks of a whole stream on top of the reader: the PCR line and the PSI CRCs.
#include <cmath>
#include <cstdio>

#include "ts_reader.h"

namespace tsread {
namespace {

constexpr double kPcrWrapTicks = 8589934592.0 * 300.0;  // 2^33 periods of 90 kHz
constexpr double kTolerance = 1.0 + 1e-6;               // a tick, and the rounding of the fit

}  // namespace

// The line runs through the first and last PCR rather than being a best fit, so an error in either
// end tilts it and shows up in the samples between. Fewer than two PCRs, or two ends in the same
// packet, leave the line invalid.
PcrLine pcrLine(const TsFile &ts, uint16_t pcrPid) {
  PcrLine line;
  const PidStream *s = ts.find(pcrPid);
  if (!s || s->pcrs.size() < 2) return line;
  std::vector<double> ticks;
  double wraps = 0;
  for (const PcrSample &pcr : s->pcrs) {
    // A fall of more than half the clock's range is taken as a wrap, and later samples are raised
    // by a full range. A smaller step back is kept as it is, so that it counts as off the line.
    if (!ticks.empty() && pcr.ticks() + wraps < ticks.back() - kPcrWrapTicks / 2) wraps += kPcrWrapTicks;
    ticks.push_back(pcr.ticks() + wraps);
  }
  const PcrSample &first = s->pcrs.front();
  const PcrSample &last = s->pcrs.back();
  if (last.packet <= first.packet) return line;
  line.valid = true;
  line.pcrs = ticks.size();
  line.ticksPerPacket = (ticks.back() - ticks.front()) / static_cast<double>(last.packet - first.packet);
  // The origin is the line's value at packet 0: a first PCR of 3000 at packet 10, with 100 ticks a
  // packet, gives 2000.
  line.originTicks = ticks.front() - static_cast<double>(first.packet) * line.ticksPerPacket;
  for (size_t i = 0; i < ticks.size(); ++i) {
    const double expected = line.originTicks + static_cast<double>(s->pcrs[i].packet) * line.ticksPerPacket;
    const double off = std::fabs(ticks[i] - expected);
    line.worstOffTicks = std::max(line.worstOffTicks, off);
    if (off <= kTolerance) continue;
    // Each sample off the line is counted, but only the first is described.
    if (line.offLine++ == 0) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "PCR %zu (packet %zu) is %.1f ticks off the line of %.3f ticks a packet", i,
                    s->pcrs[i].packet, ticks[i] - expected, line.ticksPerPacket);
      line.firstProblem = text;
    }
  }
  return line;
}

// Returns an empty string for a sound stream, otherwise one text line per bad section or PID.
std::string streamProblems(const TsFile &ts) {
  std::string problems;
  char text[200];
  for (const PsiSection &section : ts.psiSections) {
    if (section.crcOk) continue;
    std::snprintf(text, sizeof text,
                  "PID 0x%04X: table 0x%02X section of %zu bytes from packet %zu fails its CRC\n",
                  section.pid, section.tableId, section.bytes, section.packet);
    problems += text;
  }
  for (const auto &[pid, stream] : ts.pids) {
    if (stream.pcrs.size() < 2) continue;
    const PcrLine line = pcrLine(ts, pid);
    if (line.ok()) continue;
    std::snprintf(text, sizeof text, "PID 0x%04X: %zu of %zu PCRs off their line; ", pid, line.offLine,
                  line.pcrs);
    problems += text + line.firstProblem + "\n";
  }
  return problems;
}

}  // namespace tsread
