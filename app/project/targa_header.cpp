/*
 * Picks the image type, size and depth out of a Targa file's first bytes and decides whether the
 * image is accepted. Parsing only needs enough bytes; judging the values is left to
 * isAcceptedTarga.
 */
#include "project/targa_header.h"

namespace plexwright {

std::optional<TargaHeader> parseTargaHeader(const uint8_t *bytes, size_t count) {
  if (!bytes || count < kTargaHeaderBytes) return std::nullopt;
  TargaHeader header;
  header.imageType = bytes[2];
  // The low byte comes first, whatever the machine's own order: 0x80 then 0x07 give 0x0780, which
  // is 1920.
  header.width = static_cast<uint16_t>(bytes[12] | (bytes[13] << 8));
  header.height = static_cast<uint16_t>(bytes[14] | (bytes[15] << 8));
  header.bitsPerPixel = bytes[16];
  return header;
}

const char *targaImageTypeText(uint8_t imageType) {
  switch (imageType) {
    case 0:
      return "No Image Data Included";
    case 1:
      return "Uncompressed Color-mapped";
    case 2:
      return "Uncompressed RGB";
    case 3:
      return "Uncompressed B&W";
    case 9:
      return "Runlength Enc. Color-map,";
    case 10:
      return "Runlength Enc. RGB";
    case 11:
      return "Compressed B&W";
    case 32:
    case 33:
      return "Compressed Color-map, Mult. Enc.";
    default:
      return "Targa File type Unrecognized";
  }
}

bool isAcceptedTarga(const TargaHeader &header) {
  // Both tests must hold, so a 16-bit RGB image is refused like a color-mapped one.
  return (header.imageType == 2 || header.imageType == 10) &&
         (header.bitsPerPixel == 32 || header.bitsPerPixel == 24);
}

}  // namespace plexwright
