// A cheap measure of how much fine detail a picture has, and the watch for an I picture much
// busier than the pictures the rate guard has already seen coded (a cut to busy material that
// lands on an I picture: the rate control would spend most of the buffer on that picture before a
// P or B picture shows what the new material costs).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixenc {

// The mean absolute difference of neighbouring luma samples, across and down (rowStep rows apart:
// 2 keeps the fields of an interlaced picture apart), over every eighth row.
double lumaActivity(const uint8_t *plane, ptrdiff_t stride, int width, int height, int rowStep);

class BusyCutWatch {
 public:
  BusyCutWatch(int gopLength, int anchorDistance);

  // Notes picture pts's activity; true when pts starts a GOP and is far busier than every picture
  // of the GOP before it that is coded ahead of it (those up to the last anchor before it).
  bool busierIntra(int64_t pts, double activity);

 private:
  int gopLength_;
  int anchorDistance_;
  std::vector<double> recent_;  // by pts modulo the GOP length
};

}  // namespace pixenc
