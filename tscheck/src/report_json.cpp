// Every figure of a check as JSON, for scripts. Series are given per slot: slot start time, minimum and
// maximum, for the slots that hold samples.
#include <cmath>
#include <cstdio>

#include "check_limits.h"
#include "report.h"

namespace tscheck {

namespace {
std::string quote(const std::string &s) {
  std::string o = "\"";
  // Unsigned matters: where char is signed, the bytes of a UTF-8 sequence would be negative and
  // pass for control characters below 0x20.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}
// JSON has no notation for infinity or NaN, so these become null. Other values keep nine
// significant digits: 1234567.891 is written as 1234567.89.
std::string number(double v) {
  if (!std::isfinite(v)) return "null";
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}
// kNoTime is tested before the division, since INT64_MIN would otherwise come out as a huge
// negative time.
std::string seconds(int64_t ticks) {
  return ticks == kNoTime ? "null" : number(double(ticks) / double(kTicksPerSecond));
}
// Writes three arrays of equal length, where entry n of each belongs to the same slot. Unused
// slots are skipped, so neighbouring times can lie more than slot_s apart. An empty series gives
// three empty arrays but still its slot length.
std::string series(const Series &s) {
  std::string t, mn, mx;
  if (!s.empty()) {
    const auto &slots = s.slots();
    for (size_t i = 0; i < slots.size(); ++i) {
      if (!slots[i].used) continue;
      // Chosen once, before t grows, and shared by the three arrays; testing t again after the
      // next line would put a comma before the first minimum.
      const char *sep = t.empty() ? "" : ",";
      // With start 1000 and span 27000, slot 3 begins at tick 82000.
      t += sep + seconds(s.start() + int64_t(i) * s.span());
      mn += sep + number(slots[i].min);
      mx += sep + number(slots[i].max);
    }
  }
  return "{\"slot_s\":" + seconds(s.span()) + ",\"t\":[" + t + "],\"min\":[" + mn + "],\"max\":[" + mx + "]}";
}
}  // namespace

// Strings go through quote and floating-point figures through number, which keeps the output
// parseable whatever they hold; a new field has to do the same.
std::string renderJson(const Results &r, const std::string &name) {
  std::string o = "{\n";
  o += "\"name\":" + quote(name) + ",\n\"passed\":" + (r.passed() ? "true" : "false") + ",\n";
  o += "\"packet_size\":" + std::to_string(r.packetSize) + ",\"packets\":" + std::to_string(r.packets) +
       ",\"bytes\":" + std::to_string(r.bytes) + ",\"duration_s\":" + seconds(r.duration) + ",\n";
  o += "\"timed\":" + std::string(r.timed ? "true" : "false") + ",\"dvb\":" + (r.dvb ? "true" : "false") +
       ",\"ac3_buffer_size\":" + std::to_string(r.ac3BufferSize) + ",\n";
  o += "\"transport_rate\":" + number(r.transportRate) + ",\"pcr_pid\":" + std::to_string(r.pcrPid) +
       ",\"pcr_count\":" + std::to_string(r.pcrCount) +
       ",\"pcr_unmeasured\":" + std::to_string(r.pcrUnmeasured) +
       ",\"pcr_jitter_max_ns\":" + number(r.pcrJitterMaxNs) +
       ",\"pcr_interval_max_ms\":" + number(r.pcrIntervalMaxMs) + ",\n";
  o += "\"indicators\":[\n";
  for (int i = 0; i < kIndicatorCount; ++i) {
    const IndicatorResult &x = r.indicators[static_cast<size_t>(i)];
    const IndicatorInfo &info = indicatorInfo(static_cast<IndicatorId>(i));
    std::string pids;
    for (int p : x.pids) pids += (pids.empty() ? "" : ",") + std::to_string(p);
    // The comma comes before each entry but the first, as JSON allows none after the last. The
    // first-event fields are null at a count of 0, and the PID also when firstPid is negative.
    o += std::string(i ? ",\n" : "") + "{\"name\":" + quote(info.name) +
         ",\"priority\":" + std::to_string(info.priority) + ",\"count\":" + std::to_string(x.count) +
         ",\"first_packet\":" + (x.count ? std::to_string(x.firstPacket) : "null") +
         ",\"first_time_s\":" + (x.count ? seconds(x.firstTime) : "null") +
         ",\"pid\":" + (x.count && x.firstPid >= 0 ? std::to_string(x.firstPid) : "null") + ",\"pids\":[" +
         pids + "]}";
  }
  o += "],\n\"streams\":[\n";
  for (size_t i = 0; i < r.streams.size(); ++i) {
    const StreamResult &s = r.streams[i];
    o += std::string(i ? ",\n" : "") + "{\"pid\":" + std::to_string(s.pid) +
         ",\"program\":" + std::to_string(s.program) + ",\"stream_type\":" + std::to_string(s.streamType) +
         ",\"description\":" + quote(s.description) + ",\"access_units\":" + std::to_string(s.accessUnits) +
         ",\"pts_after_arrival_ms\":" +
         (s.havePcrPts ? "[" + number(s.pcrPtsMinMs) + "," + number(s.pcrPtsMaxMs) + "]" : "null") + "}";
  }
  o += "],\n\"buffers\":[\n";
  for (size_t i = 0; i < r.buffers.size(); ++i) {
    const BufferResult &b = r.buffers[i];
    // Without an event the packet is still -1 and the time kNoTime; both come out as null.
    o += std::string(i ? ",\n" : "") + "{\"pid\":" + std::to_string(b.pid) +
         ",\"name\":" + quote(bufferName(b.kind)) + ",\"size\":" + std::to_string(b.size) +
         ",\"peak\":" + number(b.peak) + ",\"overflows\":" + std::to_string(b.overflows) +
         ",\"underflows\":" + std::to_string(b.underflows) +
         ",\"first_event_time_s\":" + seconds(b.firstEventTime) + ",\"first_event_packet\":" +
         (b.firstEventPacket >= 0 ? std::to_string(b.firstEventPacket) : "null") +
         ",\"model\":" + quote(b.method) + ",\"passed\":" + (b.passed() ? "true" : "false") +
         ",\"occupancy\":" + series(b.occupancy) + "}";
  }
  o += "],\n\"pids\":[\n";
  for (size_t i = 0; i < r.pids.size(); ++i) {
    o += std::string(i ? ",\n" : "") + "{\"pid\":" + std::to_string(r.pids[i].pid) +
         ",\"bitrate\":" + series(r.pids[i].bitrate) + "}";
  }
  o += "],\n\"pcr_jitter_ns\":" + series(r.pcrJitterNs) +
       ",\n\"pcr_interval_ms\":" + series(r.pcrIntervalMs) + "\n}\n";
  return o;
}

}  // namespace tscheck
