// The PCR checks of one PID (ETSI TR 101 290 5.2.2, 2.3a, 2.3b and 2.4): repetition, value jumps
// without discontinuity_indicator, and accuracy. Accuracy is the distance of each PCR from the
// constant-rate line through its neighbours (a least-squares line through up to kNeighbours PCRs on
// each side, by byte position), so one moved PCR stands out and leaves its neighbours alone.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>

namespace tscheck {

class PcrChecks {
 public:
  static constexpr int kNeighbours = 8;
  struct Events {
    std::function<void(int64_t number, int64_t time)> repetition, discontinuity, accuracy;
    std::function<void(int64_t time, double intervalMs)> interval;
    std::function<void(int64_t time, double jitterNs)> jitter;
  };
  PcrChecks(int64_t repetitionLimit, Events events) : limit_(repetitionLimit), events_(std::move(events)) {}
  // A PCR in packet `number` that arrived at `time` (ticks, kNoTime when unknown).
  void pcr(int64_t number, int64_t time, int64_t raw, bool discontinuity, double rate);
  void finish();
  int64_t count() const { return count_; }
  // PCRs whose accuracy could not be judged: the rate around them is not constant.
  int64_t unmeasured() const { return unmeasured_; }

 private:
  struct Point {
    int64_t number, time;
    double x, y;  // byte position, PCR value made continuous
    bool done;
  };
  void evaluate(size_t index);
  void evaluateReady(bool all);
  bool steadyRate(size_t from, size_t to) const;
  int64_t limit_;
  Events events_;
  bool have_ = false;
  int64_t lastRaw_ = 0, lastTime_ = 0, lastNumber_ = 0;
  double lastY_ = 0;
  std::deque<Point> window_;
  int64_t count_ = 0;
  int64_t unmeasured_ = 0;
};

}  // namespace tscheck
