#include "generate/targa_picture.h"

#include <cstring>

namespace plexwright {
namespace {

// One pixel of d bytes (blue, green, red, alpha?) as 3 bytes.
inline void putPixel(uint8_t *out, const uint8_t *pixel) {
  out[0] = pixel[0];
  out[1] = pixel[1];
  out[2] = pixel[2];
}

// The same packets and limits as the buffer's own run-length decoding: a pixel is read only when
// all its bytes are there, a packet written only when it fits, and the picture must end full.
PictureDecode decodeRunLength(const uint8_t *data, size_t length, size_t d, size_t pixels, uint8_t *out) {
  if (length <= d) return PictureDecode::RunLengthFailed;
  const size_t limit = length - d;  // the last place a pixel may start
  size_t source = 0;
  size_t done = 0;  // pixels written
  while (true) {
    const uint8_t packet = data[source++];
    const size_t count = (packet & 0x7Fu) + 1;
    if (done + count > pixels) return PictureDecode::RunLengthFailed;
    uint8_t *to = out + 3 * done;
    if (packet & 0x80) {
      if (source > limit) return PictureDecode::RunLengthFailed;
      const uint8_t *value = data + source;
      source += d;
      for (size_t i = 0; i < count; ++i, to += 3) putPixel(to, value);
    } else {
      if (source + count * d > length) return PictureDecode::RunLengthFailed;
      if (d == 3) {
        std::memcpy(to, data + source, 3 * count);
      } else {
        for (size_t i = 0; i < count; ++i) putPixel(to + 3 * i, data + source + d * i);
      }
      source += count * d;
    }
    done += count;
    if (done == pixels) return PictureDecode::Ok;
    if (source >= limit) return PictureDecode::RunLengthFailed;
  }
}

}  // namespace

PictureDecode decodeTargaPicture(const uint8_t *data, size_t length, bool runLength, int bytesPerPixel,
                                 size_t pixels, uint8_t *out) {
  const auto d = static_cast<size_t>(bytesPerPixel);
  if (runLength) return decodeRunLength(data, length, d, pixels, out);
  // A 32-bit file may lack only the last pixel's alpha byte.
  if (length + (d == 4 ? 1 : 0) < pixels * d) return PictureDecode::Short;
  if (d == 3) {
    std::memcpy(out, data, 3 * pixels);
  } else {
    for (size_t i = 0; i < pixels; ++i) putPixel(out + 3 * i, data + 4 * i);
  }
  return PictureDecode::Ok;
}

}  // namespace plexwright
