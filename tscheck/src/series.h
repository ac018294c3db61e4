// A value over time in bounded memory: a fixed number of time slots, each keeping the minimum, the
// maximum and the last value that fell into it. When time runs past the last slot, neighbouring
// slots merge and each slot spans twice as long, so an hour of samples costs what a second does and
// no peak is lost.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tscheck {

struct SeriesSlot {
  double min = 0;
  double max = 0;
  double last = 0;
  bool used = false;
};

class Series {
 public:
  static constexpr int kSlots = 2048;
  // span: ticks one slot covers at first.
  explicit Series(int64_t span = 27000) : span_(span) {}

  void add(int64_t time, double value);
  bool empty() const { return count_ == 0; }
  int64_t start() const { return start_; }
  int64_t span() const { return span_; }
  const std::vector<SeriesSlot> &slots() const { return slots_; }
  double min() const { return min_; }
  double max() const { return max_; }

 private:
  void fold();
  std::vector<SeriesSlot> slots_;
  int64_t start_ = 0;
  int64_t span_;
  int64_t count_ = 0;
  // The slot the last sample went to and the times it covers (empty until the first sample).
  size_t slot_ = 0;
  int64_t slotBegin_ = 0, slotEnd_ = 0;
  double min_ = 0, max_ = 0;
};

}  // namespace tscheck
