/*
 * Holds the buffered packets as a ring of header and payload parts, drained oldest first and
 * header before payload, so that only payload bytes count as delivered.
 */
#include "transport_buffer.h"

#include <algorithm>

#include "check_limits.h"

namespace tscheck {

double TransportBuffer::drainAfter(int64_t time) {
  // Bits per second over the elapsed ticks, as bytes; what an emptied queue leaves unused is
  // dropped, not saved up.
  double budget = rx_ * double(time - now_) / double(kTicksPerSecond) / 8.0;
  now_ = time;
  double delivered = 0;
  while (budget > 0 && count_ > 0) {
    Part &p = parts_[first_];
    double h = std::min(budget, p.header);
    p.header -= h;
    budget -= h;
    double d = std::min(budget, p.payload);
    p.payload -= d;
    budget -= d;
    delivered += d;
    fullness_ -= h + d;
    if (p.header <= 1e-9 && p.payload <= 1e-9) {
      first_ = (first_ + 1) % kParts;
      --count_;
    }
  }
  // Clears the rounding residue of the subtractions.
  if (count_ == 0) fullness_ = 0;
  return delivered;
}

double TransportBuffer::arrive(int64_t time, double duration, int headerBytes, int payloadBytes,
                               double &delivered) {
  delivered += drainTo(time);
  if (count_ == kParts) {  // only in a far overflow: the newest parts merge
    Part &last = parts_[(first_ + count_ - 1) % kParts];
    // The byte total stays right, but this header now drains ahead of payload queued earlier.
    last.header += headerBytes;
    last.payload += payloadBytes;
  } else {
    parts_[(first_ + count_) % kParts] = {double(headerBytes), double(payloadBytes)};
    ++count_;
  }
  fullness_ += headerBytes + payloadBytes;
  delivered += drainTo(time + static_cast<int64_t>(duration));
  return fullness_;
}

}  // namespace tscheck
