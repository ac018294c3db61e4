/*
 * Each pass filters luma and then the two half-size chroma planes through one shared scratch
 * buffer, so no row is computed from neighbours already smoothed in that pass, while later passes
 * build on earlier ones.
 */
#include "picture_smoothing.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>

namespace pixenc {

void smoothPlane(uint8_t *plane, ptrdiff_t stride, int width, int height, int rowStep, uint8_t *scratch) {
  if (width <= 0 || height <= 0) return;
  // Down into scratch, then across back into the plane.
  for (int y = 0; y < height; ++y) {
    // With rowStep 2, row 1 takes itself as above and row 3 as below, staying in its field.
    int above = y - rowStep >= 0 ? y - rowStep : y;
    int below = y + rowStep < height ? y + rowStep : y;
    const uint8_t *a = plane + above * stride;
    const uint8_t *m = plane + y * stride;
    const uint8_t *b = plane + below * stride;
    uint8_t *out = scratch + static_cast<ptrdiff_t>(y) * width;
    // The weights sum to 8 and the 4 rounds to nearest; all-255 input gives 2044 >> 3 = 255, so
    // the cast loses nothing.
    for (int x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((a[x] + 6 * m[x] + b[x] + 4) >> 3);
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t *in = scratch + static_cast<ptrdiff_t>(y) * width;
    uint8_t *out = plane + y * stride;
    // A single column has no in[1] or in[width - 2] to read.
    if (width == 1) {
      out[0] = in[0];
      continue;
    }
    out[0] = static_cast<uint8_t>((7 * in[0] + in[1] + 4) >> 3);
    for (int x = 1; x + 1 < width; ++x) out[x] = static_cast<uint8_t>((in[x - 1] + 6 * in[x] + in[x + 1] + 4) >> 3);
    out[width - 1] = static_cast<uint8_t>((in[width - 2] + 7 * in[width - 1] + 4) >> 3);
  }
}

void PictureSmoother::smooth(AVFrame *frame, int passes, bool interlaced) {
  if (passes <= 0) return;
  size_t lumaBytes = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height);
  // Grows only, and luma size also covers chroma: 3x3 luma needs 9 bytes, its 2x2 chroma 4.
  if (scratch_.size() < lumaBytes) scratch_.resize(lumaBytes);
  int rowStep = interlaced ? 2 : 1;
  for (int pass = 0; pass < std::min(passes, kMostSmoothingPasses); ++pass) {
    smoothPlane(frame->data[0], frame->linesize[0], frame->width, frame->height, rowStep, scratch_.data());
    for (int plane = 1; plane < 3; ++plane)
      smoothPlane(frame->data[plane], frame->linesize[plane], (frame->width + 1) / 2, (frame->height + 1) / 2, rowStep,
                  scratch_.data());
  }
}

}  // namespace pixenc
