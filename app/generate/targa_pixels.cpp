/*
 * Reshapes a Targa picture inside the caller's vector without resizing it. An image ID has to go
 * before decoding, because packets are read from byte 18 on. Decoded 32-bit pixels then pass
 * through convert32To24, and flipRows comes after that since it counts 3 bytes a pixel. Each
 * function first cuts the given length down to the buffer's size.
 */
#include "generate/targa_pixels.h"

#include <algorithm>
#include <cstring>

namespace plexwright {

bool runLengthDecode(std::vector<uint8_t> &buffer, size_t &dataLength, size_t &capacity, int bitsPerPixel) {
  const size_t d = static_cast<size_t>(bitsPerPixel / 8);
  const size_t pixel = d == 4 ? 4 : 3;
  const size_t length = std::min(dataLength, buffer.size());
  capacity = std::min(capacity, buffer.size());
  thread_local std::vector<uint8_t> input;  // reused: one frame after another
  // Packets are read from a copy, because the decoded pixels would otherwise overwrite packets not
  // yet read.
  input.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(capacity), 0);
  std::copy_n(input.begin(), std::min(length, kTargaHeaderSize), buffer.begin());

  // A pixel is read only when all its bytes are there and written only when it fits.
  const size_t readLimit = length >= pixel ? length - pixel : 0;
  const size_t writeLimit = capacity >= pixel ? capacity - pixel : 0;
  size_t source = kTargaHeaderSize;
  size_t target = kTargaHeaderSize;
  bool ok = true;
  // A packet is opened only while its first byte and one pixel still fit: at 24 bits and length 40
  // that byte is at 36 at the latest. Data ending between packets returns true even when the
  // picture is short.
  const size_t limit = length > d ? length - d : 0;
  while (limit > kTargaHeaderSize) {
    const uint8_t packet = input[source++];
    // The low seven bits hold the count less one: 0x82 repeats one pixel 3 times, 0x02 precedes 3
    // separate pixels.
    const int count = (packet & 0x7F) + 1;
    if (packet & 0x80) {
      if (source > limit || source > readLimit) {
        ok = false;
        break;
      }
      const uint8_t *value = &input[source];
      source += pixel;
      for (int i = 0; i < count && ok; ++i) {
        if (target > capacity - std::min(capacity, d) || target > writeLimit) {
          ok = false;
          break;
        }
        std::memcpy(&buffer[target], value, pixel);
        target += pixel;
      }
    } else {
      for (int i = 0; i < count && ok; ++i) {
        if (source > limit || source > readLimit || target > capacity - std::min(capacity, d) ||
            target > writeLimit) {
          ok = false;
          break;
        }
        std::memcpy(&buffer[target], &input[source], pixel);
        source += pixel;
        target += pixel;
      }
    }
    // A full picture ends the pixels: what follows (a file footer, an extension area) is not
    // image data.
    if (!ok || source >= limit || target >= capacity) break;
  }
  if (buffer.size() > 2) buffer[2] = 2;
  capacity = std::max(target, std::min(capacity, kTargaHeaderSize));
  dataLength = capacity;
  return ok;
}

bool convert32To24(std::vector<uint8_t> &buffer, size_t &length) {
  length = std::min(length, buffer.size());
  if (length < kTargaHeaderSize) return false;
  thread_local std::vector<uint8_t> input;
  input.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length), 0);
  std::copy_n(input.begin(), kTargaHeaderSize, buffer.begin());
  size_t source = kTargaHeaderSize;
  size_t target = kTargaHeaderSize;
  bool ok = true;
  while (source < length) {
    const size_t left = length - source;
    if (left < 3) {
      ok = false;
      break;
    }
    std::memcpy(&buffer[target], &input[source], 3);
    target += 3;
    // A last group of 3 bytes advances by 3 and ends the loop, so lengths 25 and 26 both become
    // 24.
    source += std::min<size_t>(4, left);
  }
  buffer[16] = 24;
  length = target;
  return ok;
}

size_t dropImageId(std::vector<uint8_t> &buffer, size_t &length) {
  length = std::min(length, buffer.size());
  if (length <= kTargaHeaderSize || buffer[0] == 0) return 0;
  // With length 30 and an ID of 5, bytes 23 to 29 move down to 18 and length becomes 25.
  const size_t id = std::min<size_t>(buffer[0], length - kTargaHeaderSize);
  const auto from = buffer.begin() + static_cast<std::ptrdiff_t>(kTargaHeaderSize);
  std::copy(from + static_cast<std::ptrdiff_t>(id), buffer.begin() + static_cast<std::ptrdiff_t>(length),
            from);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(length - id),
            buffer.begin() + static_cast<std::ptrdiff_t>(length), 0);
  length -= id;
  buffer[0] = 0;
  return id;
}

// Rows trade places in pairs from the outside in, so with 3 rows the middle one stays where it is.
void flipRows(std::vector<uint8_t> &buffer, size_t length, int width, int height) {
  length = std::min(length, buffer.size());
  if (width <= 0 || height <= 0 || length <= kTargaHeaderSize) return;
  const size_t row = static_cast<size_t>(width) * 3;
  const size_t rows = std::min(static_cast<size_t>(height), (length - kTargaHeaderSize) / row);
  for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t *a = &buffer[kTargaHeaderSize + top * row];
    uint8_t *b = &buffer[kTargaHeaderSize + bottom * row];
    std::swap_ranges(a, a + row, b);
  }
}

}  // namespace plexwright
