/*
 * Fills an AudioInfo from a few header bytes read through the mapped file. MPEG audio is scanned
 * for its first frame header and the rate looked up in a table; AC-3 is read at a fixed offset
 * without a scan.
 */
#include "inspect/audio_analysis.h"

#include <array>

namespace plexwright {
namespace {

constexpr std::array<uint64_t, 16> kLayerTwoKbps = {0,   32,  48,  56,  64,  80,  96,  112,
                                                    128, 160, 192, 224, 256, 320, 384, 500};
constexpr uint64_t kAc3BitRatePlaceholder = 1;

// The two accepted second bytes differ only in the lowest bit, which tells whether a checksum
// follows the header.
bool isFrameHeader(MappedFile &file, uint64_t position) {
  const uint8_t *first = file.ByteAt(position);
  if (!first || *first != 0xFF) return false;
  const uint8_t *second = file.ByteAt(position + 1);
  return second && (*second == 0xFC || *second == 0xFD);
}

// The first frame header below size - 6; the header this kind has at 0 when that range is empty.
uint64_t findFrameHeader(MappedFile &file) {
  const uint64_t bound = file.Size() > 6 ? file.Size() - 6 : 0;
  for (uint64_t p = 0; p < bound; ++p) {
    if (isFrameHeader(file, p)) return p;
  }
  return 0;
}

}  // namespace

uint64_t LayerTwoBitRate(int index) {
  return index >= 0 && index < static_cast<int>(kLayerTwoKbps.size()) ? kLayerTwoKbps[index] * 1000 : 0;
}

void AnalyseMpegAudioStream(MappedFile &file, AudioInfo &info) {
  info.layer = 2;
  const uint64_t header = findFrameHeader(file);
  const uint8_t *rateByte = file.ByteAt(header + 2);
  // The high four bits are the index: a byte of 0xA4 gives 10, so 192000 bits per second.
  info.bitRate = rateByte ? LayerTwoBitRate(*rateByte >> 4) : 0;
}

void AnalyseAc3Stream(MappedFile &file, AudioInfo &info) {
  info.bitRate = kAc3BitRatePlaceholder;
  info.layer = 0;
  const uint8_t *bsidByte = file.ByteAt(5);
  info.bitStreamId = bsidByte ? *bsidByte >> 3 : -1;
}

}  // namespace plexwright
