#include "pcr_checks.h"

#include <algorithm>
#include <cmath>

#include "check_limits.h"
#include "results.h"
#include "ts_packet.h"

namespace tscheck {

namespace {
// A PCR whose value disagrees with its arrival time by more than this jumped: it is not merely late.
constexpr int64_t kJumpTolerance = 10 * kTicksPerMs;
constexpr double kNsPerTick = 1e9 / double(kTicksPerSecond);
// PCR spacings whose rates differ by more than 1 % are a variable-rate stream (an accuracy error of
// 500 ns moves the rate of a 40 ms spacing by a thousandth of that).
constexpr double kSteadyRateSpread = 1.01;
}  // namespace

void PcrChecks::pcr(int64_t number, int64_t time, int64_t raw, bool discontinuity, double rate) {
  ++count_;
  double x = double(number) * 188.0 + 10.0;
  if (!have_) {
    have_ = true;
  } else {
    int64_t delta = wrapDiff(raw, lastRaw_);
    int64_t interval = kNoTime;
    if (time != kNoTime && lastTime_ != kNoTime) {
      interval = time - lastTime_;
    } else if (rate > 0) {
      interval = static_cast<int64_t>(double(number - lastNumber_) * 1504.0 * double(kTicksPerSecond) / rate);
    }
    if (interval != kNoTime) {
      if (interval > limit_) events_.repetition(number, time);
      if (time != kNoTime) events_.interval(time, double(interval) / double(kTicksPerMs));
    }
    bool jumped = delta < 0 || delta > kPcrDiscontinuityLimit;
    if (!discontinuity && jumped && (interval == kNoTime || std::llabs(delta - interval) > kJumpTolerance))
      events_.discontinuity(number, time);
    if (discontinuity || jumped) {
      evaluateReady(true);
      window_.clear();
    } else {
      lastY_ += double(delta);
    }
  }
  if (window_.empty()) lastY_ = 0;
  window_.push_back({number, time, x, lastY_, false});
  lastRaw_ = raw;
  lastTime_ = time;
  lastNumber_ = number;
  evaluateReady(false);
  while (window_.size() > 2 * kNeighbours + 1 && window_.front().done) window_.pop_front();
}

void PcrChecks::finish() {
  evaluateReady(true);
}

// A point is judged once kNeighbours PCRs follow it (or at the end, with what there is).
void PcrChecks::evaluateReady(bool all) {
  for (size_t i = 0; i < window_.size(); ++i) {
    if (window_[i].done) continue;
    if (!all && window_.size() - 1 - i < static_cast<size_t>(kNeighbours)) break;
    evaluate(i);
  }
}

// The line means something only where the rate is constant: in a stream of variable rate the PCRs
// themselves define the byte times, and there is no line to be accurate against.
bool PcrChecks::steadyRate(size_t from, size_t to) const {
  double lo = 0, hi = 0;
  for (size_t i = from + 1; i < to; ++i) {
    double dx = window_[i].x - window_[i - 1].x, dy = window_[i].y - window_[i - 1].y;
    if (dx <= 0 || dy <= 0) return false;
    double slope = dy / dx;
    lo = i == from + 1 ? slope : std::min(lo, slope);
    hi = i == from + 1 ? slope : std::max(hi, slope);
  }
  return hi <= lo * kSteadyRateSpread;
}

void PcrChecks::evaluate(size_t index) {
  Point &c = window_[index];
  c.done = true;
  size_t from = index > static_cast<size_t>(kNeighbours) ? index - kNeighbours : 0;
  size_t to = std::min(window_.size(), index + kNeighbours + 1);
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = from; i < to; ++i) {
    if (i == index) continue;
    double dx = window_[i].x - c.x, dy = window_[i].y - c.y;
    n += 1;
    sx += dx;
    sy += dy;
    sxx += dx * dx;
    sxy += dx * dy;
  }
  if (n < 2) return;
  if (!steadyRate(from, to)) {
    ++unmeasured_;
    return;
  }
  double det = n * sxx - sx * sx;
  if (det <= 0) return;
  double intercept = (sy * sxx - sx * sxy) / det;  // the line's value at the point's own position
  double jitterNs = -intercept * kNsPerTick;
  if (c.time != kNoTime) events_.jitter(c.time, jitterNs);
  if (std::fabs(jitterNs) > kPcrAccuracyNs) events_.accuracy(c.number, c.time);
}

}  // namespace tscheck
