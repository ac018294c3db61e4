/*
 * Checks MPEG audio and AC-3 frame headers and derives frame size, sample rate and samples per
 * frame from their bits. The size functions validate first, which keeps their table indexes in
 * range, and return 0 for a bad header. The sample rate and samples-per-frame functions do not
 * check the sync bytes.
 */
#include "tools/audio_frame_header.h"

namespace plexcore::estools {
namespace {

// kbit/s by layer code (3 = Layer I, 2 = Layer II, 1 = Layer III) and bitrate_index.
constexpr uint16_t kMpegBitRates[4][15] = {
    {},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
};
constexpr uint32_t kMpegSampleRates[3] = {44100, 48000, 32000};

// AC-3 frame size in 16-bit words by fscod (48, 44.1, 32 kHz) and frmsizecod / 2.
constexpr uint16_t kAc3FrameWords[3][19] = {
    {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
    {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
    {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920},
};
constexpr uint32_t kAc3SampleRates[3] = {48000, 44100, 32000};

}  // namespace

bool isMpegAudioHeader(const uint8_t *bytes) {
  // Layer code 0, sampling code 3 and bit rate indexes 0 and 15 are refused, as the size
  // calculation has no usable table entry for them.
  if (bytes[0] != 0xFF || (bytes[1] & 0xF0) != 0xF0 || ((bytes[1] >> 1) & 3) == 0) return false;
  const int bitRateIndex = bytes[2] >> 4;
  const int sampling = (bytes[2] >> 2) & 3;
  return sampling != 3 && bitRateIndex >= 1 && bitRateIndex <= 14;
}

std::size_t mpegAudioFrameSize(const uint8_t *bytes) {
  if (!isMpegAudioHeader(bytes)) return 0;
  const int layer = (bytes[1] >> 1) & 3;
  const int sampling = (bytes[2] >> 2) & 3;
  const uint64_t bitRate = uint64_t{kMpegBitRates[layer][bytes[2] >> 4]} * 1000;
  const uint64_t rate = kMpegSampleRates[sampling];
  // Only 44.1 kHz needs padding slots; the other rates divide evenly.
  const bool padded = (bytes[2] & 0x02) != 0 && rate == 44100;
  if (layer == 3) return static_cast<std::size_t>(4 * (12 * bitRate / rate) + (padded ? 4 : 0));
  // 128 kbit/s in Layer III at 44.1 kHz gives 417 bytes, or 418 with padding.
  return static_cast<std::size_t>(144 * bitRate / rate + (padded ? 1 : 0));
}

uint32_t mpegAudioSampleRate(const uint8_t *bytes) {
  const int sampling = (bytes[2] >> 2) & 3;
  return sampling < 3 ? kMpegSampleRates[sampling] : 0;
}

uint32_t mpegAudioSamplesPerFrame(const uint8_t *bytes) {
  return ((bytes[1] >> 1) & 3) == 3 ? 384 : 1152;
}

bool isAc3Header(const uint8_t *bytes) {
  return bytes[0] == 0x0B && bytes[1] == 0x77 && (bytes[4] >> 6) != 3 && (bytes[4] & 0x3F) >> 1 <= 18;
}

std::size_t ac3FrameSize(const uint8_t *bytes) {
  if (!isAc3Header(bytes)) return 0;
  const int fscod = bytes[4] >> 6;
  const int code = bytes[4] & 0x3F;
  // The table holds 16-bit words: frmsizecod 28 at 48 kHz is 768 words, or 1536 bytes.
  std::size_t size = std::size_t{kAc3FrameWords[fscod][code >> 1]} * 2;
  // At 44.1 kHz an odd code means one more word: code 28 gives 1670 bytes and 29 gives 1672.
  if (fscod == 1 && (code & 1) != 0) size += 2;
  return size;
}

uint32_t ac3SampleRate(uint8_t codeByte) {
  const int fscod = codeByte >> 6;
  return fscod < 3 ? kAc3SampleRates[fscod] : 0;
}

}  // namespace plexcore::estools
