/*
 * Steps through each piece one byte at a time, keeping the zero count, code flag and skip count in
 * members between calls.
 */
#include "tools/sequence_cut.h"

namespace plexcore::estools {

std::size_t SequenceHeaderFinder::scan(const uint8_t *piece, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t byte = piece[i];
    if (expectCode_) {
      expectCode_ = false;
      zeros_ = 0;
      if (byte == 0xB3) {
        found_ = true;
        return i + 1;
      }
      // Skipped bytes also clear the zero count, so zeros in them cannot join a later 01 as a
      // false start code.
      if (byte == 0x00) skip_ = 2;  // picture start code
      if (byte == 0xB5) skip_ = 1;  // extension start code
      continue;
    }
    if (skip_ > 0) {
      --skip_;
      zeros_ = 0;
      continue;
    }
    if (byte == 0x00) {
      if (zeros_ < 2) ++zeros_;
    } else {
      expectCode_ = byte == 0x01 && zeros_ >= 2;
      zeros_ = 0;
    }
  }
  return size;
}

}  // namespace plexcore::estools
