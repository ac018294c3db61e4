// The transport buffer TB_n (ISO/IEC 13818-1 2.4.2.3): whole packets enter at the transport rate and
// leave at Rx_n; their headers and adaptation fields are dropped at its output, their payload goes on.
#pragma once
#include <cstdint>

namespace tscheck {

class TransportBuffer {
 public:
  explicit TransportBuffer(double rx = 0) : rx_(rx) {}
  void setRate(double rx) { rx_ = rx; }
  // Drains up to `time`; returns payload bytes passed on since the last call.
  double drainTo(int64_t time) { return time <= now_ ? 0 : drainAfter(time); }
  // A packet whose first byte arrives at `time` and whose last arrives `duration` ticks later.
  // Returns the fullness when its last byte is in; drainTo is called on the way.
  double arrive(int64_t time, double duration, int headerBytes, int payloadBytes, double &delivered);
  double fullness() const { return fullness_; }
  int64_t now() const { return now_; }
  void start(int64_t time) { now_ = time; }

 private:
  double drainAfter(int64_t time);
  struct Part {
    double header, payload;
  };
  static constexpr int kParts = 16;
  double rx_;
  int64_t now_ = 0;
  double fullness_ = 0;
  Part parts_[kParts] = {};
  int first_ = 0, count_ = 0;
};

}  // namespace tscheck
