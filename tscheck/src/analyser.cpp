/*
 * Measures a transport stream in one pass: bytes go to the framer, framed packets to the clock,
 * and the clock calls onTimed(), from where packet() hands each one to the continuity, PCR,
 * section and PES steps. PAT sections register programs and PMT sections register elementary
 * streams, and these registrations decide which later packets are parsed and modelled. The steps
 * share the per-PID table, the maps and results_, which raise() fills with indicator counts. Times
 * here are ticks since the first timed packet, or kNoTime. The buffer models run behind models_,
 * so finish() drains it before it collects their figures.
 */
#include "analyser.h"

#include <algorithm>
#include <cmath>

#include "check_limits.h"
#include "pes_header.h"
#include "ts_packet.h"

namespace tscheck {

namespace {
constexpr int kPidCount = 8192;
// These three caps bound the work and the results when a stream uses very many PIDs; what lies
// beyond a cap is still counted and checked, just not charted, modelled or listed.
constexpr int kMaxChartedPids = 64;
constexpr int kMaxModels = 64;
constexpr size_t kMaxIndicatorPids = 64;
constexpr int64_t kWatchEvery = 64;  // packets between the checks of the repetition limits
constexpr int64_t kBitrateWindow = kTicksPerSecond / 10;
// PIDs whose sections carry a CRC_32 that TR 101 290 2.2 names: CAT, NIT, SDT/BAT, EIT and TOT.
bool crcPid(int pid) {
  return pid == 0x0001 || pid == 0x0010 || pid == 0x0011 || pid == 0x0012 || pid == 0x0014;
}
constexpr int kTotTableId = 0x73;  // short form, but it ends in a CRC_32

// Type 0x06 says only that the data is private, so it counts as AC-3 solely when the PMT carries
// the AC-3 descriptor; 0x81 needs no such proof. Streams of kind Other get no buffer model and no
// PTS check.
StreamKind kindOf(const PmtStream &s) {
  switch (s.type) {
    case 0x01:
    case 0x02:
      return StreamKind::Video;
    case 0x03:
    case 0x04:
      return StreamKind::MpegAudio;
    case 0x81:
      return StreamKind::Ac3;
    case 0x06:
      return s.ac3Descriptor ? StreamKind::Ac3 : StreamKind::Other;
    default:
      return StreamKind::Other;
  }
}
}  // namespace

// The callbacks chain the stages: framer to clock, clock to onTimed(). The two per-PID tables have
// an entry for every 13-bit PID from the start and never grow, so a PID indexes them without a
// check and references to their entries stay valid.
Analyser::Analyser(const Options &options)
    : options_(options),
      framer_([this](const uint8_t *p, int64_t n, FrameEvent e, bool lasting) { clock_.add(p, n, e, lasting); }),
      clock_([this](const TimedPacket &tp) { onTimed(tp); }),
      pids_(kPidCount),
      windowBytes_(kPidCount, 0) {
  if (options_.ac3BufferSize <= 0) options_.ac3BufferSize = kAc3BufferSize;
  results_.dvb = options_.dvb;
  results_.ac3BufferSize = options_.ac3BufferSize;
}

Analyser::~Analyser() = default;

void Analyser::feed(const uint8_t *data, size_t size, bool lasting) {
  framer_.feed(data, size, lasting);
}

// Both stages can still refer to packets of lasting feeds: the clock while a packet awaits its
// time, the pipeline while a model has yet to take it.
void Analyser::settle() {
  clock_.settle();
  models_.settle();
}

// Only the first occurrence keeps its packet, time and PID; later ones raise the count. Each PID
// is listed once, up to the cap, and -1 (no PID) is not listed.
void Analyser::raise(IndicatorId id, int pid, int64_t number, int64_t time) {
  IndicatorResult &r = results_.indicators[static_cast<size_t>(id)];
  if (r.count++ == 0) {
    r.firstPacket = number;
    r.firstTime = time;
    r.firstPid = pid;
  }
  if (pid >= 0 && r.pids.size() < kMaxIndicatorPids &&
      std::find(r.pids.begin(), r.pids.end(), pid) == r.pids.end())
    r.pids.push_back(pid);
}

// Duration of one packet at the clock's current rate: 188 bytes are 1504 bits, so at 15,040,000
// bit/s it is a ten-thousandth of a second. 0 means that no rate is known yet, and callers skip
// the buffer models then.
double Analyser::packetTicks() const {
  return clock_.rate() > 0 ? 1504.0 * double(kTicksPerSecond) / clock_.rate() : 0;
}

void Analyser::onTimed(const TimedPacket &tp) {
  int64_t time = kNoTime;
  if (tp.time != kNoTime) {
    // The first timed packet becomes time 0 for every later check, chart and model, so origin_ is
    // set once and must not move afterwards.
    if (origin_ == kNoTime) origin_ = tp.time;
    time = tp.time - origin_;
    lastTime_ = time;
  }
  switch (tp.event) {
    case FrameEvent::SyncLoss:
      raise(IndicatorId::TsSyncLoss, -1, tp.number, time);
      return;
    case FrameEvent::SyncByteError:
      ++results_.packets;
      raise(IndicatorId::SyncByteError, -1, tp.number, time);
      return;
    case FrameEvent::Packet:
      packet(tp.data, tp.number, time, tp.lasting);
      return;
  }
}

// The order matters. Bit rate, repetition limits and the transport error flag apply to every
// packet, null packets and duplicates included. Null packets leave before the continuity check,
// and a duplicate leaves before its PCR, sections or PES data could be taken twice.
void Analyser::packet(const uint8_t *p, int64_t number, int64_t time, bool lasting) {
  ++results_.packets;
  int pid = pidOf(p);
  PidState &st = pids_[static_cast<size_t>(pid)];
  ++st.packets;
  st.lastSeen = time;
  if (time != kNoTime) {
    bitrate(pid, time);
    if (++sincewatch_ >= kWatchEvery) {
      sincewatch_ = 0;
      watch(number, time);
    }
  }
  if (transportError(p)) raise(IndicatorId::TransportError, pid, number, time);
  if (pid == kNullPid) return;
  if (!continuity(p, pid, number, time)) return;  // a duplicate: already taken once
  int64_t value = 0;
  if (readPcr(p, value)) pcr(p, pid, number, time);
  if (pid == 0 || st.pmt || crcPid(pid)) psi(p, pid, number, time);
  if (st.elementary) pes(p, pid, *st.elementary, number, time, lasting);
}

// ISO/IEC 13818-1 2.4.3.3: the counter steps with every packet that has a payload; one duplicate is
// allowed; discontinuity_indicator allows a new value. Returns false for a duplicate.
bool Analyser::continuity(const uint8_t *p, int pid, int64_t number, int64_t time) {
  PidState &st = pids_[static_cast<size_t>(pid)];
  if (!hasPayload(p)) return true;
  int cc = continuityCounter(p);
  bool ok = true;
  // The first packet of a PID has no predecessor to compare with, so any counter value is
  // accepted, as it is after a signalled discontinuity.
  if (st.lastCc < 0 || discontinuityIndicator(p)) {
    st.duplicate = false;
  } else if (cc == st.lastCc) {
    // With counters 4, 4, 4 the second packet is the allowed duplicate and is dropped, while the
    // third is an error.
    if (!st.duplicate) {
      st.duplicate = true;
      return false;
    }
    // The mask wraps the counter: after 15 the expected value is 0.
    ok = false;
  } else if (cc != ((st.lastCc + 1) & 0x0F)) {
    ok = false;
  } else {
    st.duplicate = false;
  }
  // The new value is kept even after an error, so one gap is counted once: 4, 7, 8 raises an error
  // at 7 and none at 8.
  st.lastCc = static_cast<int8_t>(cc);
  if (!ok) {
    raise(IndicatorId::ContinuityCountError, pid, number, time);
    // A half-collected section must not be joined to bytes from after the gap, and the buffer
    // model has to know that its data is incomplete.
    auto a = assemblers_.find(pid);
    if (a != assemblers_.end()) a->second.reset();
    if (st.elementary && st.elementary->model) models_.lostData(*st.elementary->model);
  }
  return true;
}

// Collects sections and acts on each complete one from within the feed() callback, then charges
// the packet to the system buffers. Scrambled PAT or PMT packets are raised as errors but not
// parsed; an offset of 188 or more means that there is no payload.
void Analyser::psi(const uint8_t *p, int pid, int64_t number, int64_t time) {
  if (pid == 0 && scrambling(p)) raise(IndicatorId::PatError2, pid, number, time);
  if (pid != 0 && programs_.count(pid) && scrambling(p)) raise(IndicatorId::PmtError2, pid, number, time);
  int at = payloadOffset(p);
  if (at >= kPacketBytes || scrambling(p)) return;
  SectionAssembler &a = assemblers_[pid];
  size_t bytes = a.feed(p + at, static_cast<size_t>(kPacketBytes - at), unitStart(p), [&](const Section &s) {
    bool crcChecked = s.longForm() || s.tableId() == kTotTableId;
    // Long sections bring their CRC result along. The TOT is a short section, so its CRC is
    // computed here over the whole section: with the CRC's own four bytes included, an intact one
    // gives 0. Other short sections carry no CRC and pass.
    bool crcOk = s.longForm() ? s.crcOk
                              : s.tableId() != kTotTableId || (s.size >= 7 && mpegCrc32(s.data, s.size) == 0);
    if (crcChecked && !crcOk) {
      raise(IndicatorId::CrcError, pid, number, time);
      return;
    }
    if (pid == 0) {
      if (s.tableId() != 0x00) {
        raise(IndicatorId::PatError2, pid, number, time);
        return;
      }
      pat(s, time);
    } else if (programs_.count(pid) && s.tableId() == 0x02) {
      pmt(s, pid, time);
    }
  });
  if (time == kNoTime || packetTicks() <= 0) return;
  // The system buffers of the programs this packet serves.
  for (auto &[pmtPid, program] : programs_) {
    // A PAT packet loads the system buffer of every program, a PMT packet only that of its own.
    // Since pat() has already run above, a program that this packet announced is included.
    if (pid != 0 && pid != pmtPid) continue;
    if (!program.system) program.system = std::make_unique<SystemModel>(pmtPid);
    program.system->packet(time, packetTicks(), static_cast<int>(bytes), number);
  }
}

// A PAT restarts the repetition limit and lets the next gap be reported. Programs are only added:
// one that a later PAT leaves out stays registered and watched.
void Analyser::pat(const Section &s, int64_t time) {
  lastPat_ = time;
  patErrorRaised_ = false;
  for (const PatEntry &e : parsePat(s)) {
    if (e.program == 0) continue;  // the network PID
    Program &pr = programs_[e.pid];
    pids_[static_cast<size_t>(e.pid)].pmt = true;
    // A number of 0 marks an entry just created. Its PMT is due from this PAT on, and a repeated
    // PAT must not push that start forward.
    if (pr.number == 0) {
      pr.number = e.program;
      pr.lastPmt = time;
    }
  }
}

void Analyser::pmt(const Section &s, int pid, int64_t time) {
  Pmt table;
  if (!parsePmt(s, table)) return;
  Program &pr = programs_[pid];
  pr.lastPmt = time;
  pr.pmtErrorRaised = false;
  for (const PmtStream &st : table.streams) {
    // Keeps the null PID, and anything above it, out of the per-PID table.
    if (st.pid >= kNullPid) continue;
    PidState &ps = pids_[static_cast<size_t>(st.pid)];
    if (!ps.referenced) {
      ps.referenced = true;
      // A PID named but not yet seen is timed from this PMT, so a stream that never arrives is
      // still reported as missing.
      if (ps.lastSeen == kNoTime) ps.lastSeen = time;
    }
    // The first PMT entry for a PID fixes its type and program; repeated or changed tables leave
    // them as they are.
    if (elementary_.count(st.pid)) continue;
    Elementary &e = elementary_[st.pid];
    ps.elementary = &e;  // map entries stay where they are
    e.result.pid = st.pid;
    e.result.program = table.program;
    e.result.streamType = st.type;
    e.result.kind = kindOf(st);
    // The size already includes this entry and counts streams of kind Other too, so the 64th
    // registered stream can be modelled and the 65th cannot.
    e.modelled = e.result.kind != StreamKind::Other && static_cast<int>(elementary_.size()) <= kMaxModels;
  }
}

void Analyser::pes(const uint8_t *p, int pid, Elementary &e, int64_t number, int64_t time, bool lasting) {
  if (time != kNoTime && unitStart(p) && e.result.kind != StreamKind::Other) {
    int at = payloadOffset(p);
    PesHeader h;
    if (at < kPacketBytes && parsePesHeader(p + at, static_cast<size_t>(kPacketBytes - at), h) && h.hasPts) {
      if (e.lastPts != kNoTime && time - e.lastPts > kPtsInterval)
        raise(IndicatorId::PtsError, pid, number, time);
      e.lastPts = time;
      // How far the PTS lies ahead of the packet's arrival; the factor 300 takes the 90 kHz stamp
      // to 27 MHz. A PTS at 500 ms in a packet that arrives at 200 ms gives 300; a negative gap
      // means that it arrived after its PTS.
      double gapMs = double(clock_.timeOfStamp(h.pts * 300) - origin_ - time) / double(kTicksPerMs);
      // The first gap seeds both extremes; otherwise the initial values would count as a measured
      // minimum or maximum.
      if (!e.result.havePcrPts) {
        e.result.pcrPtsMinMs = e.result.pcrPtsMaxMs = gapMs;
        e.result.havePcrPts = true;
      }
      e.result.pcrPtsMinMs = std::min(e.result.pcrPtsMinMs, gapMs);
      e.result.pcrPtsMaxMs = std::max(e.result.pcrPtsMaxMs, gapMs);
    }
  }
  if (!e.modelled || time == kNoTime || packetTicks() <= 0) return;
  // The model is created at the first packet that has both a time and a rate, when origin_ is
  // certain to be set.
  if (!e.model) {
    e.model = std::make_unique<ElementaryModel>(pid, e.result.kind, ModelOptions{options_.ac3BufferSize}, origin_);
    e.prescan = e.model->prescan();
  }
  models_.packet(*e.model, e.prescan, p, lasting, number, time, packetTicks(), clock_.stampAnchor());
}

// Each PID with PCRs gets its own checker, created at its first PCR, and all of them raise
// indicators. Only the PID that is the clock's time base at that moment feeds the interval and
// jitter figures, so the charts don't mix several clocks.
void Analyser::pcr(const uint8_t *p, int pid, int64_t number, int64_t time) {
  int64_t raw = 0;
  readPcr(p, raw);
  auto it = pcrChecks_.find(pid);
  if (it == pcrChecks_.end()) {
    bool timeBase = pid == clock_.timeBasePid();
    PcrChecks::Events ev;
    ev.repetition = [this, pid](int64_t n, int64_t t) { raise(IndicatorId::PcrRepetitionError, pid, n, t); };
    ev.discontinuity = [this, pid](int64_t n, int64_t t) {
      raise(IndicatorId::PcrDiscontinuityIndicatorError, pid, n, t);
    };
    ev.accuracy = [this, pid](int64_t n, int64_t t) { raise(IndicatorId::PcrAccuracyError, pid, n, t); };
    ev.interval = [this, timeBase](int64_t t, double ms) {
      if (!timeBase) return;
      results_.pcrIntervalMs.add(t, ms);
      results_.pcrIntervalMaxMs = std::max(results_.pcrIntervalMaxMs, ms);
    };
    ev.jitter = [this, timeBase](int64_t t, double ns) {
      if (!timeBase) return;
      results_.pcrJitterNs.add(t, ns);
      results_.pcrJitterMaxNs = std::max(results_.pcrJitterMaxNs, std::fabs(ns));
    };
    it = pcrChecks_.emplace(pid, PcrChecks(options_.dvb ? kPcrIntervalDvb : kPcrInterval, std::move(ev)))
             .first;
  }
  it->second.pcr(number, time, raw, discontinuityIndicator(p), clock_.rate());
}

// The limits that a missing packet breaks: PAT and PMT repetition, and PIDs the PMT names.
void Analyser::watch(int64_t number, int64_t time) {
  if (lastPat_ == kNoTime) lastPat_ = time;  // measured from the first timed packet
  if (!patErrorRaised_ && time - lastPat_ > kPatInterval) {
    raise(IndicatorId::PatError2, 0, number, time);
    patErrorRaised_ = true;
  }
  for (auto &[pmtPid, pr] : programs_) {
    if (pr.lastPmt == kNoTime) pr.lastPmt = time;
    if (!pr.pmtErrorRaised && time - pr.lastPmt > kPmtInterval) {
      raise(IndicatorId::PmtError2, pmtPid, number, time);
      pr.pmtErrorRaised = true;
    }
  }
  for (auto &[pid, e] : elementary_) {
    PidState &st = pids_[static_cast<size_t>(pid)];
    if (st.lastSeen == kNoTime) st.lastSeen = time;
    if (!st.pidErrorRaised && time - st.lastSeen > kPidInterval) {
      raise(IndicatorId::PidError, pid, number, time);
      st.pidErrorRaised = true;
    } else if (time - st.lastSeen <= kPidInterval) {
      st.pidErrorRaised = false;
    }
  }
}

void Analyser::bitrate(int pid, int64_t time) {
  // Finished windows are closed before the bytes are added, so the packet counts in the window
  // that its own time falls into.
  if (time >= windowStart_ + kBitrateWindow) closeWindows(time);
  windowBytes_[static_cast<size_t>(pid)] += kPacketBytes;
  PidState &st = pids_[static_cast<size_t>(pid)];
  // The chart index is also the position in results_.pids, so both lists must grow together.
  if (st.chart < 0 && static_cast<int>(charted_.size()) < kMaxChartedPids) {
    st.chart = static_cast<int>(charted_.size());
    charted_.push_back(pid);
    results_.pids.push_back(PidResult{});
    results_.pids.back().pid = pid;
  }
}

void Analyser::closeWindows(int64_t until) {
  while (until >= windowStart_ + kBitrateWindow) {
    for (int pid : charted_) {
      PidResult &r = results_.pids[static_cast<size_t>(pids_[static_cast<size_t>(pid)].chart)];
      // Bytes in a tenth of a second become bit/s: 100 packets are 18,800 bytes, which gives
      // 1,504,000 bit/s.
      r.bitrate.add(windowStart_, double(windowBytes_[static_cast<size_t>(pid)]) * 8.0 * 10.0);
    }
    for (int pid : charted_) windowBytes_[static_cast<size_t>(pid)] = 0;  // only charted PIDs are read
    windowStart_ += kBitrateWindow;
    // A long gap without packets: skip the empty windows in one step.
    if (until - windowStart_ > 100 * kBitrateWindow) windowStart_ = until - until % kBitrateWindow;
  }
}

// The order is fixed: the framer flushes into the clock, and the clock into the checks, before any
// figure is read. A second call does nothing.
void Analyser::finish() {
  if (finished_) return;
  finished_ = true;
  framer_.finish();
  clock_.finish();
  for (auto &[pid, c] : pcrChecks_) c.finish();
  // The periodic check runs only every 64 timed packets, so a limit passed since the last one is
  // caught here.
  if (lastTime_ != kNoTime) watch(results_.packets, lastTime_);
  models_.drain();
  results_.packetSize = framer_.unitSize();
  results_.bytes = framer_.bytesRead();
  results_.duration = lastTime_ == kNoTime ? 0 : lastTime_;
  results_.pcrPid = clock_.timeBasePid();
  results_.timed = origin_ != kNoTime;
  // Needs two PCRs at different times, which also rules out a division by zero. For example,
  // 1,000,000 bytes over 4 s give 2,000,000 bit/s.
  if (clock_.lastPcrTime() > clock_.firstPcrTime())
    results_.transportRate = double(clock_.bytesBetweenPcrs()) * 8.0 * double(kTicksPerSecond) /
                             double(clock_.lastPcrTime() - clock_.firstPcrTime());
  auto pc = pcrChecks_.find(results_.pcrPid);
  results_.pcrCount = pc == pcrChecks_.end() ? 0 : pc->second.count();
  results_.pcrUnmeasured = pc == pcrChecks_.end() ? 0 : pc->second.unmeasured();
  for (auto &[pid, e] : elementary_) {
    if (e.model) {
      e.model->finish(lastTime_ == kNoTime ? 0 : lastTime_);
      e.result.description = e.model->description();
      e.result.accessUnits = e.model->accessUnits();
      for (BufferResult &b : e.model->takeBuffers()) results_.buffers.push_back(std::move(b));
    } else {
      // Without a model the stream is described by its type as two hex digits: 0x1B gives "1" from
      // the high four bits and "B" from the low four.
      e.result.description = "stream type 0x" + std::string(1, "0123456789ABCDEF"[e.result.streamType >> 4]) +
                             std::string(1, "0123456789ABCDEF"[e.result.streamType & 15]);
    }
    results_.streams.push_back(e.result);
  }
  for (auto &[pmtPid, pr] : programs_)
    if (pr.system)
      for (BufferResult &b : pr.system->takeBuffers()) results_.buffers.push_back(std::move(b));
  // Sorting comes last because the chart indices in pids_ point into this vector and no longer
  // match once it is reordered.
  std::sort(results_.pids.begin(), results_.pids.end(),
            [](const PidResult &a, const PidResult &b) { return a.pid < b.pid; });
}

}  // namespace tscheck
