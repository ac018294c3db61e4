#include "packet_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "check_limits.h"
#include "results.h"
#include "ts_packet.h"

namespace tscheck {

namespace {
// Two PCRs further apart than this do not give a rate: the clock was restarted or the time base jumped.
constexpr int64_t kLongestRateSpan = kTicksPerSecond;
// Nor do two whose rate is this many times above or below the last: a PCR value jumped.
constexpr double kLargestRateStep = 4.0;
// The PCR describes the arrival of the byte holding the last bit of its base: byte 10 of the packet.
constexpr int64_t kPcrByte = 10;
int64_t startOf(int64_t number) {
  return number * kPacketBytes;
}
// std::llround (halves away from zero) without the library call, for every packet's time.
int64_t roundToTicks(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return std::llround(x);  // 2^52: whole already, or not a number
  auto whole = static_cast<int64_t>(x);  // towards zero
  double rest = x - double(whole);        // exact
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}
}  // namespace

void PacketClock::add(const uint8_t *packet, int64_t number, FrameEvent event, bool lasting) {
  if (event == FrameEvent::Packet && !transportError(packet)) {
    int64_t pcr = 0;
    if (readPcr(packet, pcr)) {
      int pid = pidOf(packet);
      if (pid_ < 0) pid_ = pid;
      if (pid == pid_) onPcr(number, pcr, discontinuityIndicator(packet));
    }
  }
  if (count_ == ring_.size()) grow();
  if (count_ == ring_.size()) release(1, false, 0, 0);
  Queued &q = ring_[(head_ + count_) % ring_.size()];
  q.lasting = packet && lasting ? packet : nullptr;
  if (packet && !lasting) std::memcpy(q.bytes, packet, kPacketBytes);
  q.number = number;
  q.event = event;
  ++count_;
}

// The queue grows to what the PCR spacing needs, up to kMaxQueued packets.
void PacketClock::grow() {
  if (ring_.size() >= kMaxQueued) return;
  std::vector<Queued> larger(std::min(kMaxQueued, std::max<size_t>(64, ring_.size() * 2)));
  for (size_t i = 0; i < count_; ++i) larger[i] = ring_[(head_ + i) % ring_.size()];
  ring_.swap(larger);
  head_ = 0;
}

void PacketClock::finish() {
  release(count_, false, 0, 0);
}

void PacketClock::settle() {
  for (size_t i = 0; i < count_; ++i) {
    Queued &q = ring_[(head_ + i) % ring_.size()];
    if (!q.lasting) continue;
    std::memcpy(q.bytes, q.lasting, kPacketBytes);
    q.lasting = nullptr;
  }
}

int64_t PacketClock::timeAt(int64_t pos) const {
  return anchorTime_ + roundToTicks(double(pos - anchorPos_) * 8.0 * double(kTicksPerSecond) / rate_);
}

void PacketClock::onPcr(int64_t number, int64_t raw, bool discontinuity) {
  int64_t pos = startOf(number) + kPcrByte;
  if (!haveAnchor_) {
    haveAnchor_ = true;
    anchorPos_ = firstPcrPos_ = pos;
    anchorTime_ = firstPcrTime_ = raw;
    anchorRaw_ = raw;
    return;
  }
  int64_t delta = wrapDiff(raw, anchorRaw_);
  int64_t span = pos - anchorPos_;
  int64_t time;
  double rate = delta > 0 ? double(span) * 8.0 * double(kTicksPerSecond) / double(delta) : 0;
  bool steady = rate_ <= 0 || (rate > rate_ / kLargestRateStep && rate < rate_ * kLargestRateStep);
  if (!discontinuity && delta > 0 && delta <= kLongestRateSpan && span > 0 && steady) {
    time = anchorTime_ + delta;
    rate_ = rate;  // before the release: the packets it times take their duration from it
    release(count_, true, pos, time);
  } else if (rate_ > 0) {
    // A new time base: its clock continues where the bytes say the old one would be.
    time = timeAt(pos);
    release(count_, false, 0, 0);
  } else {
    release(count_, false, 0, 0);
    time = raw;
    firstPcrPos_ = pos;
    firstPcrTime_ = time;
  }
  anchorPos_ = pos;
  anchorTime_ = time;
  anchorRaw_ = raw;
}

void PacketClock::release(size_t count, bool interpolate, int64_t nextPos, int64_t nextTime) {
  double slope = interpolate ? double(nextTime - anchorTime_) / double(nextPos - anchorPos_) : 0;
  for (size_t i = 0; i < count && count_ > 0; ++i) {
    Queued &q = ring_[head_];
    int64_t pos = startOf(q.number);
    int64_t time = kNoTime;
    if (interpolate) {
      time = anchorTime_ + roundToTicks(double(pos - anchorPos_) * slope);
    } else if (timed()) {
      time = timeAt(pos);
    }
    const uint8_t *data = q.event == FrameEvent::SyncLoss ? nullptr : q.lasting ? q.lasting : q.bytes;
    sink_({data, q.number, time, q.event, q.lasting != nullptr});
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
}

}  // namespace tscheck
