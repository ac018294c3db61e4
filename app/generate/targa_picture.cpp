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

// Packets are short on busy pictures and long on flat ones. Either way the pixels go out in fixed
// blocks of 16 (48 bytes) where the picture has room behind the packet: the bytes written past it
// belong to pixels the next packets write again, and a fixed size needs no loop over the count.
constexpr size_t kBlockPixels = 16;
constexpr size_t kBlockBytes = 3 * kBlockPixels;

// count pixels of one value at to; room is the picture's bytes from to on.
inline void writeRun(uint8_t *to, size_t room, const uint8_t *value, size_t count) {
  if (count <= 4 && room >= 12) {
    for (size_t i = 0; i < 4; ++i) putPixel(to + 3 * i, value);
    return;
  }
  const size_t blocks = (count + kBlockPixels - 1) / kBlockPixels;
  if (room < blocks * kBlockBytes) {
    for (size_t i = 0; i < count; ++i) putPixel(to + 3 * i, value);
    return;
  }
  uint8_t block[kBlockBytes];
  for (size_t i = 0; i < kBlockPixels; ++i) putPixel(block + 3 * i, value);
  for (size_t b = 0; b < blocks; ++b) std::memcpy(to + b * kBlockBytes, block, kBlockBytes);
}

// count 3-byte pixels from `from` (available bytes readable there) to `to` (room bytes writable).
inline void copyRaw(uint8_t *to, size_t room, const uint8_t *from, size_t available, size_t count) {
  if (count <= kBlockPixels && room >= kBlockBytes && available >= kBlockBytes) {
    std::memcpy(to, from, kBlockBytes);
  } else {
    std::memcpy(to, from, 3 * count);
  }
}

// The same packets and limits as the buffer's own run-length decoding: a pixel is read only when
// all its bytes are there, a packet written only when it fits, and the picture must end full.
PictureDecode decodeRunLength(const uint8_t *data, size_t length, size_t d, size_t pixels, uint8_t *out) {
  if (length <= d) return PictureDecode::RunLengthFailed;
  const size_t limit = length - d;  // the last place a pixel may start
  const size_t outBytes = 3 * pixels;
  size_t source = 0;
  size_t done = 0;  // pixels written
  while (true) {
    const uint8_t packet = data[source++];
    const size_t count = (packet & 0x7Fu) + 1;
    if (done + count > pixels) return PictureDecode::RunLengthFailed;
    uint8_t *to = out + 3 * done;
    const size_t room = outBytes - 3 * done;
    if (packet & 0x80) {
      if (source > limit) return PictureDecode::RunLengthFailed;
      writeRun(to, room, data + source, count);
      source += d;
    } else {
      if (source + count * d > length) return PictureDecode::RunLengthFailed;
      if (d == 3) {
        copyRaw(to, room, data + source, length - source, count);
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
