#include "series.h"

#include <algorithm>
#include <limits>

namespace tscheck {

void Series::add(int64_t time, double value) {
  if (count_ == 0) {
    start_ = time;
    slots_.assign(kSlots, SeriesSlot{});
    min_ = max_ = value;
  }
  ++count_;
  min_ = std::min(min_, value);
  max_ = std::max(max_, value);
  if (time < start_) time = start_;  // a late sample of the first instant joins the first slot
  // Most samples fall into the slot of the sample before: no division for them.
  if (time < slotBegin_ || time >= slotEnd_) {
    while ((time - start_) / span_ >= kSlots) {
      if (span_ > std::numeric_limits<int64_t>::max() / 4) {  // no stream is that long: keep the last slot
        time = start_ + (kSlots - 1) * span_;
        break;
      }
      fold();
    }
    slot_ = static_cast<size_t>((time - start_) / span_);
    slotBegin_ = start_ + static_cast<int64_t>(slot_) * span_;
    slotEnd_ = slotBegin_ + span_;
  }
  SeriesSlot &s = slots_[slot_];
  if (!s.used) {
    s.min = s.max = value;
    s.used = true;
  } else {
    s.min = std::min(s.min, value);
    s.max = std::max(s.max, value);
  }
  s.last = value;
}

// Two neighbours become one slot of twice the span.
void Series::fold() {
  for (int i = 0; i < kSlots / 2; ++i) {
    const SeriesSlot &a = slots_[2 * i], &b = slots_[2 * i + 1];
    SeriesSlot m;
    if (a.used && b.used) {
      m = {std::min(a.min, b.min), std::max(a.max, b.max), b.last, true};
    } else if (a.used) {
      m = a;
    } else if (b.used) {
      m = b;
    }
    slots_[i] = m;
  }
  std::fill(slots_.begin() + kSlots / 2, slots_.end(), SeriesSlot{});
  span_ *= 2;
}

}  // namespace tscheck
