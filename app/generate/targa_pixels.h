// Turning a Targa buffer into uncompressed 24-bit pixels in place: run-length decoding and the step
// from 32 to 24 bits. The buffer holds the 18-byte header followed by pixel bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plexwright {

inline constexpr size_t kTargaHeaderSize = 18;

// Decodes the run-length packets of the first dataLength bytes into a buffer of capacity bytes.
// Stops with false before any write past the capacity or read past the data, and with true once
// the packets have filled the capacity exactly (bytes after the picture are not pixels). Either way the image
// type becomes 2 and dataLength and capacity become the decoded length.
bool runLengthDecode(std::vector<uint8_t> &buffer, size_t &dataLength, size_t &capacity, int bitsPerPixel);

// Keeps the first three bytes of every 4-byte pixel after the header; a last group of 3 bytes gives
// one more pixel, a last group of 1 or 2 bytes fails. On stop the depth becomes 24 and length the
// new length.
bool convert32To24(std::vector<uint8_t> &buffer, size_t &length);

// Removes the image ID field (header byte 0 gives its length) that stands between the header and
// the pixels; length becomes the new length. Returns the number of bytes removed.
size_t dropImageId(std::vector<uint8_t> &buffer, size_t &length);

// Reverses the order of the whole 24-bit rows after the header, turning a top-down picture (origin
// bit 0x20 of header byte 17) into Targa's usual bottom-up one.
void flipRows(std::vector<uint8_t> &buffer, size_t length, int width, int height);

}  // namespace plexwright
