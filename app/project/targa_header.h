// The few fields of a Targa file's header that decide whether it can be encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace plexwright {

struct TargaHeader {
  uint8_t imageType = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;
};

// Bytes the header fields span.
inline constexpr size_t kTargaHeaderBytes = 17;

// Reads the fields from the start of a file; nothing when fewer than kTargaHeaderBytes are given.
std::optional<TargaHeader> parseTargaHeader(const uint8_t *bytes, size_t count);

// The "Image Type:" text of the dialog.
const char *targaImageTypeText(uint8_t imageType);

// Uncompressed or run-length RGB of 24 or 32 bits per pixel.
bool isAcceptedTarga(const TargaHeader &header);

}  // namespace plexwright
