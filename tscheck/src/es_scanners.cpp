/*
 * Finds the access units of video and audio elementary streams that arrive in pieces of any size,
 * and reports each to a listener. For video, scan() watches for start codes, startCode() announces
 * pictures and chooses how many header bytes to collect, and headerComplete() decodes them. For
 * audio, scan() collects a frame header, readHeader() checks it and works out the frame's length,
 * and scan() then skips to the frame's end. Both scanners carry unfinished headers from call to
 * call, so pieces must come in stream order with the right offset. A unit is announced before its
 * duration or vbv_delay, because the listener applies those to the newest unit.
 */
#include "es_scanners.h"

#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "check_limits.h"

namespace tscheck {

namespace {
constexpr int kSequenceHeader = 0xB3, kExtension = 0xB5, kGroup = 0xB8, kPicture = 0x00;

// Codes outside 1 to 8 give 0, which headerComplete() turns into a frame period of 0 instead of
// dividing by it.
double frameRate(int code) {
  static const double rates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  return code >= 1 && code <= 8 ? rates[code] : 0;
}

#if defined(__SSE2__)
// Bit n set: a start code prefix ends at at + n. Reads data[at - 2, at + 16).
inline unsigned prefixEnds16(const uint8_t *data, size_t at) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at - 2));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at - 1));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
  // The three loads are one byte apart, so lane n holds the bytes at positions n - 2, n - 1 and n.
  // The bytes 00 00 01 with the 01 at at + 5 set bit 5.
  __m128i hit =
      _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)), _mm_cmpeq_epi8(c, one));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// The same for 32 positions, where the processor has AVX2. Reads data[at - 2, at + 32).
__attribute__((target("avx2"))) unsigned prefixEnds32(const uint8_t *data, size_t at) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at - 2));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at - 1));
  __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at));
  __m256i hit = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero)),
                                 _mm256_cmpeq_epi8(c, one));
  return static_cast<unsigned>(_mm256_movemask_epi8(hit));
}

// Run from a static initialiser, possibly before the processor model is read: read it first.
const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif
}  // namespace

// The index of the first 0x01 at or after `from` that two zero bytes precede (or `size`). Coded pictures
// are full of zero bytes and have a 0x01 about once in 256, so the search tests the three bytes of the
// pattern at 16 or 32 positions at once; the last block overlaps the one before instead of going on
// byte by byte.
size_t VideoScanner::nextPrefixEnd(const uint8_t *data, size_t from, size_t size) {
  // A match needs two bytes before it, so positions 0 and 1 cannot be tested. scan() covers
  // prefixes that straddle two pieces with its window.
  size_t i = from < 2 ? 2 : from;
#if defined(__SSE2__)
  const size_t block = kHaveAvx2 ? 32 : 16;
  auto ends = [&](size_t at) { return kHaveAvx2 ? prefixEnds32(data, at) : prefixEnds16(data, at); };
  for (; i + block <= size; i += block)
    if (unsigned mask = ends(i)) return i + static_cast<size_t>(__builtin_ctz(mask));
  // The last block ends at `size` and may start before i; size >= block + 2 keeps its reads at at
  // - 2 inside the data. With size 100, block 16 and i = 98, at is 84 and the shift by 14 drops
  // the positions already tested.
  if (i < size && size >= block + 2) {
    size_t at = size - block;  // i - at < block
    unsigned mask = ends(at) >> (i - at);
    return mask ? i + static_cast<size_t>(__builtin_ctz(mask)) : size;
  }
#endif
  // Reached for data too short for a block, or without SSE2.
  for (; i < size; ++i)
    if (data[i] == 1 && data[i - 1] == 0 && data[i - 2] == 0) return i;
  return size;
}

void VideoScanner::scan(const uint8_t *data, size_t size, int64_t offset) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    // Collected bytes also go through the window below, so a start code that cuts a header short
    // is still seen.
    if (code_ >= 0) {
      header_[have_++] = b;
      if (have_ == need_) headerComplete();
    }
    // The window holds the three bytes before b, so b is the code and the prefix began three bytes
    // earlier, possibly in the previous piece.
    if ((window_ & 0x00FFFFFF) == 0x000001) {
      startCode(b, offset + static_cast<int64_t>(i) - 3);
      // Clears the old prefix but keeps b, because a picture code is 0x00 and may be the first
      // zero of the next prefix.
      window_ = 0xFFFFFF00u | b;
      continue;
    }
    window_ = window_ << 8 | b;
    // Between headers, jump to the next place that can end a start code prefix.
    if (code_ < 0 && b > 1 && i + 3 < size) {
      // As b is above 1, no prefix can be under way at this point, and the search may start at the
      // next byte.
      size_t j = nextPrefixEnd(data, i + 1, size);
      if (j > i + 3) {
        // Rebuilds the window as if the skipped bytes had passed through it; the loop's increment
        // then lands on j. When nothing was found j equals size, and the last three bytes are
        // carried into the next call.
        window_ = 0xFF000000u | uint32_t(data[j - 3]) << 16 | uint32_t(data[j - 2]) << 8 | data[j - 1];
        i = j - 1;
      }
    }
  }
}

void VideoScanner::startCode(int code, int64_t at) {
  // A new start code abandons a header that is still incomplete.
  code_ = -1;
  // A sequence or group header opens the access unit of the picture that follows it.
  if ((code == kSequenceHeader || code == kGroup) && pendingStart_ < 0) pendingStart_ = at;
  if (code == kPicture) {
    int64_t start = pendingStart_ >= 0 ? pendingStart_ : at;
    pendingStart_ = -1;
    // Passes where the unit begins and where its picture code lies: a sequence header at 1000 and
    // a picture at 1150 give (1000, 1150). ElementaryModel matches time stamps against the second.
    listener_.accessUnit(start, at);
  }
  switch (code) {
    case kSequenceHeader:
      need_ = 8;
      break;
    case kExtension:
      need_ = 5;
      break;
    case kPicture:
      need_ = 4;
      break;
    default:
      // Other codes, such as slices, have no header to collect; code_ stays -1 and scan() can jump
      // ahead.
      return;
  }
  code_ = code;
  have_ = 0;
}

void VideoScanner::headerComplete() {
  const uint8_t *h = header_;
  int code = code_;
  code_ = -1;
  if (code == kSequenceHeader) {
    // Two 12-bit values share three bytes: 2D 02 40 gives 0x2D0 = 720 by 0x240 = 576.
    seq_.width = h[0] << 4 | h[1] >> 4;
    seq_.height = (h[1] & 0x0F) << 8 | h[2];
    double rate = frameRate(h[3] & 0x0F);
    seq_.framePeriod = rate > 0 ? double(kTicksPerSecond) / rate : 0;
    // An 18-bit count of 400 bit/s units: 37,500 means 15 Mbit/s.
    seq_.bitRate = (int64_t(h[4]) << 10 | int64_t(h[5]) << 2 | h[6] >> 6) * 400;
    seq_.vbvBufferSize = (h[6] & 0x1F) << 5 | h[7] >> 3;
    // Taken as MPEG-1 until a sequence extension follows. The plain assignments here also clear
    // the extension's high bits, which are merged in again below for each repeated header.
    seq_.mpeg2 = false;
    seq_.profileLevel = 0;
    haveSequence_ = true;
    listener_.sequence(seq_);
  } else if (code == kExtension && (h[0] >> 4) == 1 && haveSequence_) {
    seq_.mpeg2 = true;
    seq_.profileLevel = (h[0] & 0x0F) << 4 | h[1] >> 4;
    seq_.progressive = h[1] & 0x08;
    seq_.width |= ((h[1] & 1) << 1 | h[2] >> 7) << 12;
    seq_.height |= ((h[2] >> 5) & 3) << 12;
    // The extension holds the 12 bits above the header's 18, so a value of 1 adds 262,144 x 400
    // bit/s.
    seq_.bitRate += (int64_t((h[2] & 0x1F) << 7 | h[3] >> 1) << 18) * 400;
    seq_.vbvBufferSize |= int64_t(h[4]) << 10;
    // Second report for the same sequence, now with the complete values.
    listener_.sequence(seq_);
  } else if (code == kExtension && (h[0] >> 4) == 8) {
    bool repeat = h[3] & 0x02, topFirst = h[3] & 0x80;
    double d = seq_.framePeriod;
    // Anything but a frame picture is a single field and lasts half a frame period.
    if ((h[2] & 3) != 3) {
      d /= 2;
    } else if (repeat) {
      // In a progressive sequence whole frames repeat, two or three in all; otherwise one field
      // repeats. At 30000/1001 Hz a frame is 900,900 ticks, and a repeated field makes it
      // 1,351,350.
      d = seq_.progressive ? d * (topFirst ? 3 : 2) : d * 1.5;
    }
    // Replaces the one-frame duration given at the picture header; MPEG-1 pictures keep that one.
    listener_.unitDuration(d);
  } else if (code == kPicture) {
    listener_.vbvDelay(uint32_t(h[1] & 7) << 13 | uint32_t(h[2]) << 5 | h[3] >> 3);
    listener_.unitDuration(seq_.framePeriod);
  }
}

namespace {
// Rates in kbit/s, by layer and then by the header's rate index.
const int kMpeg1Rates[3][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
const int kMpeg2Rates[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
const int kMpegSampleRates[3] = {44100, 48000, 32000};
// ATSC A/52 table 5.18: 16-bit words per frame by frmsizecod, for 48, 44.1 and 32 kHz.
const int kAc3Words[3][38] = {
    {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192, 192,  224,  224,  256,  256,  320,
     320, 384, 384, 448, 448, 512, 512, 640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280},
    {69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208, 209,  243,  244,  278,  279,  348,
     349, 417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394},
    {96,  96,  120,  120,  144,  144,  168,  168,  192,  192,  240,  240, 288,
     288, 336, 336,  384,  384,  480,  480,  576,  576,  672,  672,  768, 768,
     960, 960, 1152, 1152, 1344, 1344, 1536, 1536, 1728, 1728, 1920, 1920}};
const int kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                           192, 224, 256, 320, 384, 448, 512, 576, 640};
const int kAc3SampleRates[3] = {48000, 44100, 32000};
}  // namespace

// Returns false when the collected bytes are no usable header. Otherwise it gives the frame's size
// in bytes, header included, and its duration in ticks.
bool AudioScanner::readHeader(int &size, double &ticks) {
  const uint8_t *h = history_;
  if (ac3_) {
    if (h[0] != 0x0B || h[1] != 0x77) return false;
    int fscod = h[4] >> 6, code = h[4] & 0x3F;
    if (fscod == 3 || code >= 38 || (h[5] >> 3) > 10) return false;
    // Code 28 at 48 kHz is 768 words, or 1536 bytes; at 384 kbit/s that is 32 ms, matching the
    // 864,000 ticks below.
    size = kAc3Words[fscod][code] * 2;
    sampleRate_ = kAc3SampleRates[fscod];
    bitRate_ = kAc3Rates[code / 2] * 1000;
    ticks = 1536.0 * double(kTicksPerSecond) / sampleRate_;
    return true;
  }
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  int version = (h[1] >> 3) & 3, layer = 4 - ((h[1] >> 1) & 3), index = h[2] >> 4, sf = (h[2] >> 2) & 3;
  // Rejects reserved values, and rate index 0, which names no bit rate to compute a size from.
  if (version == 1 || layer == 4 || index == 0 || index == 15 || sf == 3) return false;
  bool lsf = version != 3;
  int rate = lsf ? kMpeg2Rates[layer == 1 ? 0 : 1][index] : kMpeg1Rates[layer - 1][index];
  // Version 3 uses the table's rate, version 2 half and version 0 a quarter: 44100, 22050, 11025.
  int fs = kMpegSampleRates[sf] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  int padding = (h[2] >> 1) & 1;
  int samples = layer == 1 ? 384 : layer == 3 && lsf ? 576 : 1152;
  if (layer == 1) {
    size = (12 * rate * 1000 / fs + padding) * 4;
  } else {
    // Layer II at 192 kbit/s and 48 kHz gives 144 x 192000 / 48000 = 576 bytes. At 44.1 kHz the
    // division truncates to 626, and padding makes it 627.
    size = samples / 8 * rate * 1000 / fs + padding;
  }
  layer_ = layer;
  sampleRate_ = fs;
  bitRate_ = rate * 1000;
  ticks = samples * double(kTicksPerSecond) / fs;
  return size >= 4;
}

void AudioScanner::scan(const uint8_t *data, size_t size, int64_t offset) {
  const int headerBytes = ac3_ ? 6 : 4;
  size_t i = 0;
  while (i < size) {
    int64_t at = offset + static_cast<int64_t>(i);
    // Skips the coded audio of a known frame, where a chance sync pattern must not count. expect_
    // is a stream offset, so the skip continues across pieces.
    if (expect_ >= 0 && have_ == 0 && at < expect_) {
      i += static_cast<size_t>(std::min<int64_t>(expect_ - at, static_cast<int64_t>(size - i)));
      continue;
    }
    // The full header was rejected: drop its oldest byte and try again one position further on.
    if (have_ == headerBytes) {
      std::memmove(history_, history_ + 1, static_cast<size_t>(headerBytes - 1));
      --have_;
    }
    history_[have_++] = data[i++];
    if (have_ < headerBytes) continue;
    // i is already past the header's last byte; the start may lie in an earlier piece.
    int64_t start = offset + static_cast<int64_t>(i) - headerBytes;
    int frameSize = 0;
    double ticks = 0;
    if (readHeader(frameSize, ticks)) {
      listener_.accessUnit(start, start);
      listener_.unitDuration(ticks);
      expect_ = start + frameSize;
      have_ = 0;
    } else if (expect_ >= 0) {
      expect_ = -1;  // out of step: look for the next sync word
    }
  }
}

std::string AudioScanner::description() const {
  // No header has been accepted yet.
  if (sampleRate_ == 0) return ac3_ ? "AC-3 audio" : "MPEG audio";
  std::string rate = std::to_string(sampleRate_ / 1000) +
                     (sampleRate_ % 1000 ? "." + std::to_string(sampleRate_ % 1000 / 100) : "");
  if (ac3_) return "AC-3 audio " + rate + " kHz " + std::to_string(bitRate_ / 1000) + " kbit/s";
  return "MPEG audio layer " + std::to_string(layer_) + " " + rate + " kHz " +
         std::to_string(bitRate_ / 1000) + " kbit/s";
}

}  // namespace tscheck
