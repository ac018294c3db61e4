// Gives every packet its arrival time on the stream's system time clock. The PCRs of one PID (the
// time base) fix the clock at their packets; between two of them bytes arrive at the constant rate
// the two PCRs give (ISO/IEC 13818-1 2.4.2.2), so packets wait here until the next PCR is known. Before
// the first rate and after the last PCR the nearest rate is extended. Memory stays bounded: a queue
// that would grow past kMaxQueued packets is timed with the last rate known.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "packet_framer.h"
#include "ts_packet.h"

namespace tscheck {

// What maps a time stamp onto the time base: the last PCR the packets now leaving the queue have seen.
struct StampAnchor {
  int64_t time = 0;  // on the time base
  int64_t raw = 0;   // the PCR's value as sent
  int64_t timeOf(int64_t stamp27) const { return time + wrapDiff(stamp27, raw); }
};

struct TimedPacket {
  const uint8_t *data;  // 188 bytes, nullptr for a sync loss
  int64_t number;
  int64_t time;  // ticks on the time base, kNoTime while the stream has no PCR rate yet
  FrameEvent event;
  bool lasting;  // data stays readable until the pass ends (it is the caller's, not a copy)
};

class PacketClock {
 public:
  using Sink = std::function<void(const TimedPacket &)>;
  static constexpr size_t kMaxQueued = 16384;

  explicit PacketClock(Sink sink) : sink_(std::move(sink)) {}
  // lasting: the packet's bytes stay readable until the pass ends, so only a pointer is queued.
  void add(const uint8_t *packet, int64_t number, FrameEvent event, bool lasting = false);
  void finish();
  // The queued packets stop depending on the caller's bytes: they are copied.
  void settle();

  int timeBasePid() const { return pid_; }
  double rate() const { return rate_; }  // bit/s between the last two PCRs
  // Where a 90 kHz time stamp (in 27 MHz ticks) falls on the time base, from the last PCR seen
  // by the packets now leaving the queue.
  int64_t timeOfStamp(int64_t stamp27) const { return stampAnchor().timeOf(stamp27); }
  StampAnchor stampAnchor() const { return {anchorTime_, anchorRaw_}; }
  bool timed() const { return haveAnchor_ && rate_ > 0; }
  int64_t firstPcrTime() const { return firstPcrTime_; }
  int64_t lastPcrTime() const { return anchorTime_; }
  int64_t bytesBetweenPcrs() const { return (anchorPos_ - firstPcrPos_); }

 private:
  struct Queued {
    const uint8_t *lasting;  // the caller's bytes, or nullptr when they are copied into bytes
    int64_t number;
    FrameEvent event;
    uint8_t bytes[188];
  };
  void onPcr(int64_t number, int64_t pcr, bool discontinuity);
  void grow();
  void release(size_t count, bool interpolate, int64_t nextPos, int64_t nextTime);
  int64_t timeAt(int64_t pos) const;

  Sink sink_;
  std::vector<Queued> ring_;
  size_t head_ = 0, count_ = 0;
  int pid_ = -1;
  bool haveAnchor_ = false;
  int64_t anchorPos_ = 0;   // byte position of the last PCR
  int64_t anchorTime_ = 0;  // its time on the time base
  int64_t anchorRaw_ = 0;   // its value as sent
  int64_t firstPcrPos_ = 0, firstPcrTime_ = 0;
  double rate_ = 0;  // bytes per tick would lose precision; bit/s
};

}  // namespace tscheck
