// From the caller's planes (rows bottom-up, chroma halved across only) to the encoder's picture
// (rows top-down, chroma halved across and down).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pixenc {

struct PlaneView {
  uint8_t *data;
  ptrdiff_t stride;
};

// Copies height rows of width bytes, the last source row becoming the first.
void copyRowsUpright(const uint8_t *bottomUp, int width, int height, PlaneView out);

// Halves a chroma plane of height rows (chromaWidth bytes each, bottom-up) down to height/2 rows,
// top-down. A progressive picture averages each pair of rows. An interlaced one keeps the fields
// apart: each field's chroma rows are sited a quarter (top field) or three quarters (bottom field)
// of the way between two rows of the same field.
void halveChromaUpright(const uint8_t *bottomUp, int chromaWidth, int height, bool interlaced, PlaneView out);

}  // namespace pixenc
