// A Targa file's pixels decoded straight into one picture of 24-bit rows, as the encoder library's
// MPGStreamAddPicture takes them: run-length packets run by run, 32-bit pixels without their alpha
// byte, rows left in the file's order (the caller walks them top-down by the stride).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexwright {

enum class PictureDecode {
  Ok,
  RunLengthFailed,  // packets that overrun the picture or the data, or stop before it is whole
  Short,            // uncompressed pixels that stop before the picture is whole
};

// `data` holds the pixel bytes after the header and image ID, `length` of them; `out` receives
// pixels x 3 bytes. `bytesPerPixel` is 3 or 4. Bytes after the picture (a footer) are not read.
PictureDecode decodeTargaPicture(const uint8_t *data, size_t length, bool runLength, int bytesPerPixel,
                                 size_t pixels, uint8_t *out);

}  // namespace plexwright
