#include "inspect/video_analysis.h"

#include <array>
#include <cstring>

#include "inspect/detect_kind.h"
#include "inspect/video_format.h"

namespace plexwright {
namespace {

constexpr uint64_t kHeaderBlockSize = 150;
constexpr uint64_t kExtensionSearchMargin = 10;
constexpr uint64_t kExtensionBytesRead = 8;

// A copy of the header block; bytes past its length read as 0.
struct HeaderBlock {
  std::array<uint8_t, kHeaderBlockSize> bytes{};
  uint64_t length = 0;

  uint8_t at(uint64_t offset) const { return offset < length ? bytes[offset] : 0; }
  bool startCodeAt(uint64_t offset, uint8_t code) const {
    return offset + 4 <= length && bytes[offset] == 0 && bytes[offset + 1] == 0 && bytes[offset + 2] == 1 &&
           bytes[offset + 3] == code;
  }
};

bool startCodeAt(MappedFile &file, uint64_t offset, uint8_t code) {
  const uint8_t expected[4] = {0x00, 0x00, 0x01, code};
  for (uint64_t i = 0; i < 4; ++i) {
    const uint8_t *byte = file.ByteAt(offset + i);
    if (!byte || *byte != expected[i]) return false;
  }
  return true;
}

// The first sequence header below size - 150; a file of this kind has one at 0, which is also the
// answer for files of 150 bytes or fewer, where that range is empty.
uint64_t findSequenceHeader(MappedFile &file) {
  const uint64_t size = file.Size();
  const uint64_t bound = size > kHeaderBlockSize ? size - kHeaderBlockSize : 0;
  for (uint64_t p = 0; p < bound; ++p) {
    if (startCodeAt(file, p, 0xB3)) return p;
  }
  return 0;
}

// The first sequence extension in the block below its length minus 10. When there is none, it is
// where the header's flags put it: in a full block that is the search bound, 140, itself.
bool findSequenceExtension(const HeaderBlock &block, uint64_t expected, uint64_t &position) {
  const uint64_t bound = block.length > kExtensionSearchMargin ? block.length - kExtensionSearchMargin : 0;
  for (uint64_t q = 0; q < bound; ++q) {
    if (block.startCodeAt(q, 0xB5)) {
      position = q;
      return true;
    }
  }
  position = expected;
  return expected + kExtensionBytesRead <= block.length;
}

}  // namespace

void AnalyseVideoStream(MappedFile &file, VideoInfo &info) {
  const uint64_t header = findSequenceHeader(file);
  // The detection's flags are read relative to offset 0, where the header of this kind lies.
  const uint64_t expectedExtension = SequenceExtensionOffset(file);

  HeaderBlock block;
  const uint8_t *data = file.ReadBlock(header, kHeaderBlockSize, block.length);
  if (!data) return;
  std::memcpy(block.bytes.data(), data, block.length);

  info.width = block.at(4) * 16 + (block.at(5) >> 4);
  info.height = (block.at(5) & 0x0F) * 256 + block.at(6);
  const uint8_t aspectAndRate = block.at(7);
  info.aspect = aspectAndRate >= 0x50 ? 5 : aspectAndRate >> 4;
  info.frameRateCode = (aspectAndRate & 0x0F) > 8 ? 9 : aspectAndRate & 0x0F;
  const uint64_t bitRateValue =
      (uint64_t{block.at(8)} << 10) | (uint64_t{block.at(9)} << 2) | (block.at(10) >> 6);
  info.bitRate = bitRateValue * 400;

  uint64_t q = 0;
  if (!findSequenceExtension(block, expectedExtension, q)) {
    info.format = 0;
    return;
  }
  const uint8_t profileByte = block.at(q + 4);
  const uint8_t levelByte = block.at(q + 5);
  const uint8_t sizeByte = block.at(q + 6);
  const uint8_t rateByte = block.at(q + 7);

  const int profile = profileByte & 7;
  info.profile = profile >= 1 && profile <= 5 ? profile : 0;
  switch (levelByte >> 4) {
    case 4:
      info.level = 1;
      break;
    case 6:
      info.level = 2;
      break;
    case 8:
      info.level = 3;
      break;
    case 10:
      info.level = 4;
      break;
    default:
      info.level = 0;
      break;
  }
  info.progressive = (levelByte >> 3) & 1;
  info.chroma = (levelByte >> 1) & 3;

  const int horizontalExtension = ((levelByte & 1) << 1) | (sizeByte >> 7);
  const int verticalExtension = (sizeByte >> 5) & 3;
  info.width += horizontalExtension * 4096;
  info.height += verticalExtension * 4096;

  const uint64_t bitRateExtension = (uint64_t{sizeByte & 0x1Fu} << 7) | (rateByte >> 1);
  info.bitRate = ((bitRateExtension << 18) + bitRateValue) * 400;

  info.format = ClassifyFormat(info);
}

}  // namespace plexwright
