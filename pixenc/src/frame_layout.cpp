/*
 * Turns packed bottom-up planes into top-down ones: each source row is found through rowFromTop,
 * then copied or blended straight into the caller's PlaneView, whose stride may exceed the row
 * width.
 */
#include "frame_layout.h"

#include <cstring>

namespace pixenc {
namespace {

// Row r counted from the top of a plane stored bottom-up.
inline const uint8_t *rowFromTop(const uint8_t *bottomUp, int rowBytes, int height, int r) {
  return bottomUp + static_cast<ptrdiff_t>(height - 1 - r) * rowBytes;
}

// The weights must sum to 2 or 4, the only divisors the shift covers; 10 and 13 weighted 3 to 1
// give (30 + 13 + 2) >> 2 = 11.
void blendRows(const uint8_t *a, const uint8_t *b, int wa, int wb, int count, uint8_t *out) {
  int round = (wa + wb) / 2;
  int shift = wa + wb == 2 ? 1 : 2;
  for (int x = 0; x < count; ++x) out[x] = static_cast<uint8_t>((a[x] * wa + b[x] * wb + round) >> shift);
}

}  // namespace

void copyRowsUpright(const uint8_t *bottomUp, int width, int height, PlaneView out) {
  for (int r = 0; r < height; ++r)
    std::memcpy(out.data + r * out.stride, rowFromTop(bottomUp, width, height, r),
                static_cast<size_t>(width));
}

void halveChromaUpright(const uint8_t *bottomUp, int chromaWidth, int height, bool interlaced,
                        PlaneView out) {
  int outRows = height / 2;
  for (int c = 0; c < outRows; ++c) {
    uint8_t *dst = out.data + c * out.stride;
    if (!interlaced) {
      blendRows(rowFromTop(bottomUp, chromaWidth, height, 2 * c),
                rowFromTop(bottomUp, chromaWidth, height, 2 * c + 1), 1, 1, chromaWidth, dst);
      continue;
    }
    // Output rows alternate between the fields, as the picture's rows do.
    int field = c & 1;
    // Rows of one field lie two apart: c = 3 blends rows 5 and 7, weighted 1 to 3.
    int first = 4 * (c >> 1) + field;
    // At height 6, c = 2 would need row 6, past the end, so row 4 is blended with itself.
    int second = first + 2 < height ? first + 2 : first;
    int wFirst = field == 0 ? 3 : 1;
    blendRows(rowFromTop(bottomUp, chromaWidth, height, first),
              rowFromTop(bottomUp, chromaWidth, height, second), wFirst, 4 - wFirst, chromaWidth, dst);
  }
}

}  // namespace pixenc
