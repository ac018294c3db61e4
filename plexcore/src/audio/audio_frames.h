// MPEG-1 audio and AC-3 frame headers: the published size and bit-rate tables, header decoding,
// frame durations and the format detection (three frames in a row). Pure functions, no state.
#pragma once
#include <cstdint>
#include <cstring>

namespace plex::audio {

enum class AudioFormat : uint8_t { kUnknown, kAc3, kMpeg };

constexpr int kAc3HeaderBytes = 5;   // 0x0B 0x77, CRC1, fscod | frmsizecod
constexpr int kMpegHeaderBytes = 3;  // 0xFF, 0xF? (ID, layer, protection), bit rate | sampling | padding
constexpr double kTicks = 27000000.0;

// Everything the producer needs from one frame header.
struct FrameHeader {
  uint8_t rateCode = 0;   // AC-3 fscod; MPEG sampling_frequency index
  uint8_t sizeCode = 0;   // AC-3 frmsizecod >> 1; MPEG bitrate_index
  uint8_t layerCode = 0;  // MPEG header layer bits (3 = Layer I, 2 = II, 1 = III); 0 for AC-3
  uint8_t typeCode = 0;   // MPEG ID and layer bits together, compared for "type changed"
  int32_t size = 0;       // bytes, padding included
  int32_t bitRate = 0;    // bit/s
  int32_t samples = 0;    // samples per frame
  bool at44k = false;     // 44.1 kHz: the duration comes from the sample count
};

// AC-3 syncframe size in bytes for fscod 0..2 and the full 6-bit frmsizecod; 0 when invalid.
int32_t ac3FrameBytes(int fscod, int frmsizecod);
// AC-3 bit rate in bit/s for frmsizecod >> 1 (0..18); 0 when invalid.
int32_t ac3BitRate(int sizeIndex);
// MPEG-1 audio bit rate in bit/s for the header layer bits (1..3) and bitrate_index (1..14); 0 when invalid.
int32_t mpegBitRate(int layerCode, int bitrateIndex);
// MPEG-1 audio frame size in bytes; padding counts only at 44.1 kHz.
int32_t mpegFrameBytes(int layerCode, int32_t bitRate, int samplingIndex, bool padding);

// Decodes the AC-3 header from its fifth byte (fscod | frmsizecod); false for values the tables lack.
bool decodeAc3(uint8_t codeByte, FrameHeader &out);
// Decodes the MPEG header from its second and third bytes; false for layer 0, sampling_frequency 3,
// or bitrate_index 0 or 15.
bool decodeMpeg(uint8_t second, uint8_t third, FrameHeader &out);
inline bool mpegSecondByteOk(uint8_t b) {
  return (b & 0xF0) == 0xF0;
}

// Frame duration in 27 MHz ticks: exact sample time at 44.1 kHz, else the frame's bytes at its bit rate.
double frameDurationTicks(const FrameHeader &h);

// Stream rate in bit/s for bit rate a, frame size s, U frames per PES and T PES per timestamp: the
// elementary stream plus PES headers and timestamps, with transport overhead; with data alignment one
// padded packet per PES, else for frames shorter than a packet the headers' extra packets. The PCR
// term of a carrier is added by the caller.
double audioStreamRate(int32_t bitRate, int32_t frameSize, int32_t unitsPerPes, int32_t pesPerTimestamp,
                       bool dataAlignment);

// Buffered input as up to two contiguous pieces (a ring's bytes from its read position, wrapping).
struct ByteSpan {
  const uint8_t *first = nullptr;
  int32_t firstLen = 0;
  const uint8_t *second = nullptr;
  int32_t secondLen = 0;

  int32_t size() const { return firstLen + secondLen; }
  uint8_t at(int32_t i) const { return i < firstLen ? first[i] : second[i - firstLen]; }
  // Offset of the first byte equal to v at or after `from`, or size() when there is none.
  int32_t find(uint8_t v, int32_t from) const {
    if (from < firstLen) {
      const void *p = std::memchr(first + from, v, static_cast<size_t>(firstLen - from));
      if (p) return static_cast<int32_t>(static_cast<const uint8_t *>(p) - first);
      from = firstLen;
    }
    if (from < size()) {
      const void *p = std::memchr(second + (from - firstLen), v, static_cast<size_t>(size() - from));
      if (p) return firstLen + static_cast<int32_t>(static_cast<const uint8_t *>(p) - second);
    }
    return size();
  }
};

// Decodes the header of the given format starting at offset `at`: 1 valid, 0 invalid, -1 when the
// header's bytes are not all present.
int headerAt(const ByteSpan &bytes, int32_t at, AudioFormat format, FrameHeader &out);

struct Detection {
  AudioFormat format = AudioFormat::kUnknown;
  int32_t position = -1;         // first frame of the three, when found
  int32_t firstIncomplete = -1;  // earliest position whose test ran past the buffered bytes, or -1
};

// Tests every position from `from` on for three frames in a row of one format; the earliest
// position wins, and at one position AC-3 is tested first. Sync bytes are found with memchr.
Detection detectFormat(const ByteSpan &bytes, int32_t from);

}  // namespace plex::audio
