// Targa pixels (blue, green, red bytes) to studio-range Y'CbCr, in buffer order.
#pragma once
#include <cstdint>

#include "stream_format.h"

namespace pixenc {

// For every 3 bytes of `bgr` one luma byte into luma; for every 6 bytes (a pair of pixels) one Cb
// and one Cr byte, from the pair's mean colour. `length` bytes are read; luma receives length/3
// bytes and each chroma plane length/6.
void convertBgrToYcbcr(const uint8_t *bgr, int64_t length, uint8_t *luma, uint8_t *cb, uint8_t *cr,
                       ColourMatrix matrix);

}  // namespace pixenc
