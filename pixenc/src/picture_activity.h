// A cheap measure of how much fine detail a picture has, and the watch for a cut to busy material:
// an I picture much busier than the pictures the rate guard has already seen coded, or any other
// picture much busier than the one before it (the rate control would spend most of the buffer on
// the first busy picture coded, an I picture or the next anchor, before the pictures after it show
// what the new material costs).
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
  // of the GOP before it that is coded ahead of it (those up to the last anchor before it), or
  // when it is a P or B picture far busier than the picture before it.
  bool busierCut(int64_t pts, double activity);

 private:
  int gopLength_;
  int anchorDistance_;
  std::vector<double> recent_;  // by pts modulo the GOP length
};

}  // namespace pixenc
