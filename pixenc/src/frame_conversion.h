// One picture of blue-green-red pixels into the encoder's planes in one pass: studio-range Y'CbCr
// with luma rounded exactly, chroma low-passed and halved across and down at the 4:2:0 siting of
// MPEG-2 (across: on the even luma samples; down: midway between two rows of a progressive
// picture, or a quarter and three quarters of the way between two rows of each field of an
// interlaced one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_layout.h"
#include "stream_format.h"

namespace pixenc {

struct BgrPicture {
  const uint8_t *topRow;  // the picture's top row
  ptrdiff_t stride;       // from one row to the one below it (negative for rows stored bottom-up)
  int width, height;      // width even; height even, a multiple of 4 when interlaced
};

// Scratch rows reused from picture to picture (one per converting thread).
struct ConversionScratch {
  std::vector<int16_t> even, odd;      // one row's chroma at the even and odd pixels, with margins
  std::vector<int16_t> across;        // every row's chroma halved across, both planes
};

// The loops that convert: the fastest this processor has, or the portable ones. Both give the
// same bytes.
enum class ConversionLoops { Fastest, Portable };

void convertPicture(const BgrPicture &in, bool interlaced, ColourMatrix matrix, PlaneView y, PlaneView cb,
                    PlaneView cr, ConversionScratch &scratch, ConversionLoops loops = ConversionLoops::Fastest);

}  // namespace pixenc
