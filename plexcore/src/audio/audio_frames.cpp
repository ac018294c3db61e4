/*
 * Turns raw audio bytes into frame headers with sizes, bit rates and durations, and finds where a
 * run of frames starts in buffered input. detectFormat walks the candidate sync bytes and hands
 * each to threeInARow, which hops from header to header by the sizes that headerAt decodes.
 * headerAt checks the sync bytes, then passes the code bytes to decodeAc3 or decodeMpeg, which
 * fill a FrameHeader from the tables. frameDurationTicks relies on such a filled header, because
 * it divides by the bit rate. Nothing is kept between calls, so a caller repeats a test once more
 * bytes are buffered.
 */
#include "audio/audio_frames.h"

#include <cmath>

namespace plex::audio {

namespace {

// ATSC A/52 syncframe sizes in 16-bit words, by fscod (48, 44.1, 32 kHz) and frmsizecod >> 1; at
// 44.1 kHz an odd frmsizecod carries one word more.
constexpr int16_t kAc3Words[3][19] = {
    {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
    {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
    {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920},
};
constexpr int16_t kAc3Kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};

// ISO/IEC 11172-3 bit rates in kbit/s by layer (I, II, III) and bitrate_index 1..14.
constexpr int16_t kMpegKbps[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int32_t kMpegHz[3] = {44100, 48000, 32000};

}  // namespace

int32_t ac3FrameBytes(int fscod, int frmsizecod) {
  if (fscod < 0 || fscod > 2 || frmsizecod < 0 || (frmsizecod >> 1) > 18) return 0;
  int32_t bytes = kAc3Words[fscod][frmsizecod >> 1] * 2;
  // The table holds the even code's size: at 44.1 kHz frmsizecod 0 gives 69 words, 138 bytes, and
  // frmsizecod 1 gives 140.
  if (fscod == 1 && (frmsizecod & 1)) bytes += 2;
  return bytes;
}

int32_t ac3BitRate(int sizeIndex) {
  if (sizeIndex < 0 || sizeIndex > 18) return 0;
  return kAc3Kbps[sizeIndex] * 1000;
}

int32_t mpegBitRate(int layerCode, int bitrateIndex) {
  if (layerCode < 1 || layerCode > 3 || bitrateIndex < 1 || bitrateIndex > 14) return 0;
  // Layer bits count down while the rows count up, so 3 (Layer I) picks row 0 and 1 (Layer III)
  // row 2.
  return kMpegKbps[3 - layerCode][bitrateIndex] * 1000;
}

int32_t mpegFrameBytes(int layerCode, int32_t bitRate, int samplingIndex, bool padding) {
  if (samplingIndex < 0 || samplingIndex > 2) return 0;
  int64_t f = kMpegHz[samplingIndex];
  // At 48 and 32 kHz every table rate divides into whole slots, so only 44.1 kHz needs padding to
  // make up the fraction.
  bool pad = padding && samplingIndex == 0;
  if (layerCode == 3)
    return static_cast<int32_t>(4 * (12 * static_cast<int64_t>(bitRate) / f) + (pad ? 4 : 0));
  return static_cast<int32_t>(144 * static_cast<int64_t>(bitRate) / f + (pad ? 1 : 0));
}

bool decodeAc3(uint8_t codeByte, FrameHeader &out) {
  int fscod = codeByte >> 6;
  int frmsizecod = codeByte & 0x3F;
  // Six bits can hold a size index up to 31, but the tables end at 18. Returning here also leaves
  // out untouched.
  if (fscod == 3 || (frmsizecod >> 1) > 18) return false;
  out.rateCode = static_cast<uint8_t>(fscod);
  out.sizeCode = static_cast<uint8_t>(frmsizecod >> 1);
  out.layerCode = 0;
  out.typeCode = 0;
  out.size = ac3FrameBytes(fscod, frmsizecod);
  out.bitRate = ac3BitRate(frmsizecod >> 1);
  out.samples = 1536;
  out.at44k = fscod == 1;
  return true;
}

bool decodeMpeg(uint8_t second, uint8_t third, FrameHeader &out) {
  int layer = (second >> 1) & 3;
  int bitrateIndex = third >> 4;
  int sampling = (third >> 2) & 3;
  if (layer == 0 || sampling == 3 || bitrateIndex == 0 || bitrateIndex == 15) return false;
  out.rateCode = static_cast<uint8_t>(sampling);
  out.sizeCode = static_cast<uint8_t>(bitrateIndex);
  out.layerCode = static_cast<uint8_t>(layer);
  out.typeCode = static_cast<uint8_t>((second >> 1) & 7);
  out.bitRate = mpegBitRate(layer, bitrateIndex);
  out.size = mpegFrameBytes(layer, out.bitRate, sampling, (third & 0x02) != 0);
  out.samples = layer == 3 ? 384 : 1152;
  out.at44k = sampling == 0;
  return true;
}

double frameDurationTicks(const FrameHeader &h) {
  // The size is truncated at 44.1 kHz and varies with padding, so it would give an uneven
  // duration. Elsewhere it is exact: 576 bytes at 192000 bit/s last 648000 ticks, 24 ms.
  if (h.at44k) return h.samples * kTicks / 44100.0;
  return std::trunc(h.size * 8.0 * kTicks / h.bitRate);
}

double audioStreamRate(int32_t bitRate, int32_t frameSize, int32_t unitsPerPes, int32_t pesPerTimestamp,
                       bool dataAlignment) {
  const double a = bitRate;
  const double f = static_cast<double>(frameSize) * unitsPerPes;
  // There are a / (8 f) PES packets a second, so n bytes in each cost n * a / f bit/s: 9 header
  // bytes, plus 5 timestamp bytes in one of every pesPerTimestamp. Both counts must be non-zero.
  const double g = 5.0 * a / (f * pesPerTimestamp) + 9.0 * a / f;
  double rate = (a + g) * 188.0 / 184.0 + 1.0;
  if (dataAlignment)
    rate += 184.0 * a / f;
  else if (frameSize < 184)
    rate += (184.0 * g / f) * 188.0 / 184.0;
  return rate;
}

int headerAt(const ByteSpan &bytes, int32_t at, AudioFormat format, FrameHeader &out) {
  int32_t have = bytes.size() - at;
  if (format == AudioFormat::kAc3) {
    // Each byte is judged as soon as it is present, so a mismatch gives 0 even at the buffer's
    // end, and -1 means that everything seen so far fits. A position past the end also gives -1.
    if (have < 1) return -1;
    if (bytes.at(at) != 0x0B) return 0;
    if (have < 2) return -1;
    if (bytes.at(at + 1) != 0x77) return 0;
    if (have < kAc3HeaderBytes) return -1;
    return decodeAc3(bytes.at(at + 4), out) ? 1 : 0;
  }
  if (have < 1) return -1;
  if (bytes.at(at) != 0xFF) return 0;
  if (have < 2) return -1;
  uint8_t second = bytes.at(at + 1);
  if (!mpegSecondByteOk(second) || ((second >> 1) & 3) == 0) return 0;
  if (have < kMpegHeaderBytes) return -1;
  return decodeMpeg(second, bytes.at(at + 2), out) ? 1 : 0;
}

namespace {

// 1 when three frames of `format` follow each other from `at`, 0 when not, -1 when the test needs
// bytes beyond the buffered ones.
int threeInARow(const ByteSpan &bytes, int32_t at, AudioFormat format) {
  int32_t p = at;
  for (int i = 0; i < 3; ++i) {
    FrameHeader h;
    int r = headerAt(bytes, p, format, h);
    if (r <= 0) return r;
    // Only the third frame's header has to be buffered, not its body: three 576-byte MPEG frames
    // need 1155 bytes. The frames may differ in rate or size.
    p += h.size;
  }
  return 1;
}

}  // namespace

Detection detectFormat(const ByteSpan &bytes, int32_t from) {
  Detection d;
  int32_t n = bytes.size();
  int32_t nextAc3 = bytes.find(0x0B, from);
  int32_t nextMpeg = bytes.find(0xFF, from);
  // find returns n when nothing is left, so the loop ends once both searches are exhausted. Taking
  // the nearer candidate each time visits positions in ascending order.
  while (nextAc3 < n || nextMpeg < n) {
    int32_t p;
    AudioFormat format;
    if (nextAc3 < nextMpeg) {
      p = nextAc3;
      format = AudioFormat::kAc3;
      nextAc3 = bytes.find(0x0B, p + 1);
    } else {
      p = nextMpeg;
      format = AudioFormat::kMpeg;
      nextMpeg = bytes.find(0xFF, p + 1);
    }
    int r = threeInARow(bytes, p, format);
    if (r > 0) {
      d.format = format;
      d.position = p;
      return d;
    }
    // The first incomplete candidate is therefore the earliest. The search goes on, and a later
    // complete run still wins over it.
    if (r < 0 && d.firstIncomplete < 0) d.firstIncomplete = p;
  }
  return d;
}

}  // namespace plex::audio
