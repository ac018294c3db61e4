#pragma once
#include <cstddef>
#include <cstdint>

namespace plex {
// CRC_32 of MPEG-2 sections: polynomial 0x04C11DB7, initial 0xFFFFFFFF, MSB first, no final inversion.
uint32_t crc32Mpeg(const uint8_t *data, size_t size);
}  // namespace plex
