#include "elementary_model.h"

#include <algorithm>

#include "check_limits.h"
#include "packet_clock.h"
#include "pes_header.h"
#include "ts_packet.h"
#include "video_sizes.h"

namespace tscheck {

namespace {
// More access units than this waiting for their decoding time means broken time stamps; the oldest go.
constexpr size_t kMaxWaitingUnits = 4096;
constexpr size_t kMaxPesHeaders = 1024;
constexpr double kEpsilon = 1e-6;
}  // namespace

void BufferTrack::firstEvent(int64_t time, double bytes, int64_t packet) {
  if (r_.firstEventTime != kNoTime) return;
  r_.firstEventTime = time;
  r_.firstEventPacket = packet;
  r_.firstEventLevel = bytes;
}

void BufferTrack::level(int64_t time, double bytes, int64_t packet) {
  if (bytes < 0) bytes = 0;
  r_.occupancy.add(time, bytes);
  r_.peak = std::max(r_.peak, bytes);
  if (r_.size > 0 && bytes > double(r_.size) + kEpsilon) {
    if (!over_) {
      ++r_.overflows;
      firstEvent(time, bytes, packet);
    }
    over_ = true;
  } else {
    over_ = false;
  }
}

void BufferTrack::underflow(int64_t time, double bytes, int64_t packet) {
  ++r_.underflows;
  firstEvent(time, bytes, packet);
}

ElementaryModel::ElementaryModel(int pid, StreamKind kind, const ModelOptions &options, int64_t origin)
    : pid_(pid),
      kind_(kind),
      origin_(origin),
      tbTrack_(pid, BufferKind::Transport, kTransportBufferSize),
      mbTrack_(pid, BufferKind::Multiplex, 0),
      ebTrack_(pid, kind == StreamKind::Video ? BufferKind::Elementary : BufferKind::Main, 0) {
  if (video()) {
    prescan_ = std::make_unique<VideoPrescan>();
    method_ = "leak";
  } else {
    audioScanner_ = std::make_unique<AudioScanner>(*this, kind == StreamKind::Ac3);
    rx_ = kAudioRx;
    tb_.setRate(rx_);
    ebTrack_.setSize(kind == StreamKind::Ac3 ? options.ac3BufferSize : kMpegAudioBufferSize);
    ebTrack_.result().method = kind != StreamKind::Ac3                   ? "BS_n of MPEG audio"
                               : options.ac3BufferSize == kAc3BufferSize ? "BS_n of AC-3 (ATSC A/52 Annex A)"
                                                                         : "BS_n of AC-3 as given";
  }
  tbTrack_.result().method = "Rx " + std::to_string(static_cast<int64_t>(rx_)) + " bit/s";
}

void ElementaryModel::sequence(const VideoSequence &seq) {
  VideoBufferSizes s = videoBufferSizes(seq);
  rx_ = s.rx;
  rbx_ = s.rbx;
  vbvByteRate_ = double(seq.bitRate) / 8.0;
  tb_.setRate(rx_);
  mbTrack_.setSize(s.mbs);
  ebTrack_.setSize(s.ebs);
  tbTrack_.result().method = "Rx " + std::to_string(static_cast<int64_t>(rx_)) + " bit/s";
  if (!vbvMethod_)
    mbTrack_.result().method = "leak, Rbx " + std::to_string(static_cast<int64_t>(rbx_)) + " bit/s";
  ebTrack_.result().method = "vbv_buffer_size " + std::to_string(seq.vbvBufferSize);
}

std::string ElementaryModel::description() const {
  if (audioScanner_) return audioScanner_->description();
  const VideoSequence &s = prescan_->sequenceInfo();
  std::string d = s.mpeg2 ? "MPEG-2 video" : "MPEG-1 video";
  std::string pl = videoBufferSizes(s).profileLevel;
  if (!pl.empty()) d += " " + pl;
  if (s.width) d += " " + std::to_string(s.width) + "x" + std::to_string(s.height);
  return d;
}

void ElementaryModel::packet(const uint8_t *p, int64_t number, int64_t time, double packetTicks,
                             const StampAnchor &stamps, const ScanFindings &found) {
  number_ = number;
  PayloadPart part;
  if (!split_.next(p, part)) return;
  int at = part.at, size = part.size, header = part.header;
  if (part.first) {
    now_ = leakNow_ = time;
    tb_.start(time);
  }
  advanceTo(time);
  // The payload: a PES header (whole or the part in this packet), then elementary stream bytes.
  if (part.pesStart && part.pes.hasPts) {
    const PesHeader &pes = part.pes;
    pendingStamp_ = stamps.timeOf((pes.hasDts ? pes.dts : pes.pts) * 300) - origin_;
    pendingAt_ = esIn_;
  }
  if (header > 0 && video()) {
    if (pesHeaders_.size() == kMaxPesHeaders) pesHeaders_.pop_front();
    pesHeaders_.emplace_back(pIn_, header);
  }
  prevChunkEndP_ = chunkP_ + double(esIn_ - chunkEs_);
  chunkP_ = pIn_ + header;
  chunkEs_ = esIn_;
  int es = size - header;
  if (es > 0) {
    if (video()) replay(found);
    if (audioScanner_) audioScanner_->scan(p + at + header, static_cast<size_t>(es), esIn_);
    esIn_ += es;
  }
  pIn_ += size;
  double delivered = 0;
  double level = tb_.arrive(time, packetTicks, at, size, delivered);
  delivered_ += delivered;
  tbTrack_.level(time + static_cast<int64_t>(packetTicks), level, number);
  now_ = std::max(now_, time);
  flow(tb_.now());
  sample(time);
}

// What the video scan found in this packet, in the order it found it.
void ElementaryModel::replay(const ScanFindings &found) {
  for (size_t i = 0; i < found.count; ++i) {
    const ScanNote &n = found.notes[i];
    switch (n.kind) {
      case ScanNote::Kind::AccessUnit:
        accessUnit(n.a, n.b);
        break;
      case ScanNote::Kind::Duration:
        unitDuration(n.ticks);
        break;
      case ScanNote::Kind::VbvDelay:
        vbvDelay(static_cast<uint32_t>(n.a));
        break;
      case ScanNote::Kind::Sequence:
        sequence(found.sequences[n.a]);
        break;
    }
  }
}

void ElementaryModel::lostData() {
  // The unit under way ends at what arrived; the scanners find the next start on their own.
  pendingStamp_ = kNoTime;
}

void ElementaryModel::finish(int64_t time) {
  if (!split_.started()) return;
  closeUnit(video() ? esIn_ : static_cast<int64_t>(pIn_));
  // No vbv_delay follows the last picture: what is left of it drains by the leak method.
  if (vbvMethod_) {
    vbvMethod_ = false;
    leakNow_ = std::max(leakNow_, now_);
  }
  // Everything still queued drains and decodes.
  int64_t last = time;
  for (const Unit &u : units_q_)
    if (u.dts != kNoTime) last = std::max(last, u.dts);
  advanceTo(last + 1);
}

std::vector<BufferResult> ElementaryModel::takeBuffers() {
  std::vector<BufferResult> out;
  out.push_back(std::move(tbTrack_.result()));
  if (video()) out.push_back(std::move(mbTrack_.result()));
  out.push_back(std::move(ebTrack_.result()));
  return out;
}

void ElementaryModel::closeUnit(int64_t end) {
  if (units_q_.empty() || units_q_.back().end >= 0) return;
  Unit &u = units_q_.back();
  u.end = end;
  if (u.removed) {
    if (double(end) > u.inAtRemoval + kEpsilon) ebTrack_.underflow(u.dts, elementaryLevel(), number_);
    removedTo_ = std::max(removedTo_, double(end));
    units_q_.pop_back();
  }
}

void ElementaryModel::accessUnit(int64_t start, int64_t anchor) {
  // The previous unit ends where this one starts (for audio in buffer positions, which count the PES
  // headers before a frame with that frame).
  int64_t end = start;
  if (!video())
    end = static_cast<int64_t>(start > chunkEs_ ? chunkP_ + double(start - chunkEs_) : prevChunkEndP_);
  closeUnit(end);
  lastAnchor_ = anchor;
  Unit u;
  if (pendingStamp_ != kNoTime && pendingAt_ <= anchor) {
    u.dts = pendingStamp_;
    pendingStamp_ = kNoTime;
  } else {
    // Without a time stamp a unit follows the one before by that one's duration.
    if (lastDts_ != kNoTime) u.dts = lastDts_ + static_cast<int64_t>(lastDuration_);
  }
  lastDts_ = u.dts;
  lastDuration_ = 0;
  if (units_q_.size() == kMaxWaitingUnits) units_q_.pop_front();
  units_q_.push_back(u);
  ++units_;
}

void ElementaryModel::unitDuration(double ticks) {
  lastDuration_ = ticks;
  if (!units_q_.empty()) units_q_.back().duration = ticks;
}

double ElementaryModel::elementaryLevel() const {
  return bufferIn() - removedTo_;
}

void ElementaryModel::sample(int64_t time) {
  if (video()) mbTrack_.level(time, delivered_ - mbOut_, number_);
  ebTrack_.level(time, elementaryLevel(), number_);
}

// TB to MB or B, and for video MB to EB: by the leak method at Rbx_n while MB holds data and EB has
// room, or by the vbv_delay method on the schedule the pictures' vbv_delay values give. PES headers
// leave MB at once when they reach its output.
void ElementaryModel::flow(int64_t time) {
  delivered_ += tb_.drainTo(time);
  if (!video() || time <= leakNow_) {
    leakNow_ = std::max(leakNow_, time);
    return;
  }
  double budget, room;
  if (vbvMethod_) {
    budget = vbvTarget(time) - ebIn_;
    room = budget;  // EB may overflow: the stream's own schedule fills it
  } else {
    budget = rbx_ * double(time - leakNow_) / double(kTicksPerSecond) / 8.0;
    room = double(ebTrack_.result().size) - elementaryLevel();
  }
  leakNow_ = time;
  moveToElementaryBuffer(budget, room);
}

void ElementaryModel::moveToElementaryBuffer(double budget, double room) {
  while (budget > kEpsilon) {
    if (!pesHeaders_.empty() && pesHeaders_.front().first <= mbOut_ + kEpsilon) {
      double end = pesHeaders_.front().first + pesHeaders_.front().second;
      double skip = std::min(end, delivered_) - mbOut_;
      mbOut_ += std::max(0.0, skip);
      if (mbOut_ + kEpsilon >= end) {
        pesHeaders_.pop_front();
        continue;
      }
      break;
    }
    double limit = delivered_ - mbOut_;
    if (!pesHeaders_.empty()) limit = std::min(limit, pesHeaders_.front().first - mbOut_);
    double x = std::min({budget, limit, room});
    if (x <= kEpsilon) break;
    mbOut_ += x;
    ebIn_ += x;
    budget -= x;
    room -= x;
  }
}

// ISO/IEC 13818-1 2.4.2.3, vbv_delay method: the end of picture j's start code enters EB_n at its
// decoding time less its vbv_delay, and the bytes between two such moments enter at a constant rate.
double ElementaryModel::vbvTarget(int64_t time) {
  while (vbvPoints_.size() >= 2 && vbvPoints_[1].time <= time) vbvPoints_.pop_front();
  if (vbvPoints_.empty() || time < vbvPoints_[0].time) return ebIn_;
  const VbvPoint &a = vbvPoints_[0];
  // The next picture's point is not known before its start code arrives: until then the bytes go on
  // at the sequence's bit_rate, the rate of the VBV of a constant-rate stream (ISO/IEC 13818-2 C.3).
  if (vbvPoints_.size() == 1)
    return std::max(ebIn_,
                    double(a.position) + vbvByteRate_ * double(time - a.time) / double(kTicksPerSecond));
  const VbvPoint &b = vbvPoints_[1];
  double share = double(time - a.time) / double(b.time - a.time);
  return std::max(ebIn_, double(a.position) + share * double(b.position - a.position));
}

void ElementaryModel::vbvDelay(uint32_t value) {
  if (!vbvDecided_) {
    vbvDecided_ = true;
    vbvMethod_ = value != kVbvDelayUnset;
    if (vbvMethod_) mbTrack_.result().method = "vbv_delay";
  }
  if (!vbvMethod_) return;
  if (value == kVbvDelayUnset) {
    // A picture without the value: the leak method from here on.
    vbvMethod_ = false;
    vbvPoints_.clear();
    mbTrack_.result().method =
        "vbv_delay, then leak, Rbx " + std::to_string(static_cast<int64_t>(rbx_)) + " bit/s";
    return;
  }
  if (units_q_.empty() || units_q_.back().dts == kNoTime) return;
  if (vbvPoints_.size() == kMaxWaitingUnits) vbvPoints_.pop_front();
  vbvPoints_.push_back({units_q_.back().dts - int64_t(value) * 300, lastAnchor_ + 4});
}

void ElementaryModel::removeDue(int64_t time) {
  while (!units_q_.empty()) {
    Unit &u = units_q_.front();
    if (u.removed || u.dts == kNoTime || u.dts > time) return;
    double in = bufferIn();
    if (u.end < 0) {
      // The next unit has not started yet: decide when it does.
      u.removed = true;
      u.inAtRemoval = in;
      removedTo_ = std::max(removedTo_, in);
      return;
    }
    if (in + kEpsilon < double(u.end)) ebTrack_.underflow(u.dts, in - removedTo_, number_);
    removedTo_ = std::max(removedTo_, double(u.end));
    units_q_.pop_front();
  }
}

void ElementaryModel::advanceTo(int64_t time) {
  while (now_ < time) {
    int64_t next = time;
    if (!units_q_.empty() && !units_q_.front().removed && units_q_.front().dts != kNoTime)
      next = std::min(next, std::max(now_, units_q_.front().dts));
    flow(next);
    now_ = next;
    if (!units_q_.empty() && !units_q_.front().removed && units_q_.front().dts != kNoTime &&
        units_q_.front().dts <= now_) {
      sample(now_);
      removeDue(now_);
      sample(now_);
    }
    if (next == time) break;
  }
  removeDue(time);
}

}  // namespace tscheck
