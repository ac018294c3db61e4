// A light low-pass of a picture before it is encoded: what the encoder falls back on when a
// picture's detail cannot fit the VBV buffer even at its coarsest quantiser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;

namespace pixenc {

// The most passes one picture gets.
inline constexpr int kMostSmoothingPasses = 4;

class PictureSmoother {
 public:
  // Smooths the picture's three planes in place, passes times over (0 leaves it as it is). An
  // interlaced picture is smoothed down each field on its own, so the fields do not blur together.
  void smooth(AVFrame *frame, int passes, bool interlaced);

 private:
  std::vector<uint8_t> scratch_;
};

// One pass of [1 6 1]/8 across and down a plane (light: each pass takes off a little of the finest
// detail, which costs the most bits and is the least seen) of width x height bytes; down the plane a row's
// neighbours are rowStep rows away (2 keeps the fields of an interlaced picture apart), and an edge
// row or column stands in for its missing neighbour. scratch holds at least width x height bytes.
void smoothPlane(uint8_t *plane, ptrdiff_t stride, int width, int height, int rowStep, uint8_t *scratch);

}  // namespace pixenc
