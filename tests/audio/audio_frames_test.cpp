// Frame tables, header decoding, durations, the rate formula and the format detection.
#include "audio/audio_frames.h"

#include <gtest/gtest.h>

#include "audio_test_support.h"

namespace {

using namespace plex::audio;

ByteSpan spanOf(const std::vector<uint8_t> &v) {
  return ByteSpan{v.data(), static_cast<int32_t>(v.size()), nullptr, 0};
}

TEST(AudioTables, Ac3SizesAndRatesAreThePublishedOnes) {
  struct Case {
    int fscod, frmsizecod, bytes, kbps;
  } cases[] = {
      {0, 0, 128, 32},    {0, 28, 1536, 384}, {0, 29, 1536, 384}, {0, 37, 2560, 640}, {1, 0, 138, 32},
      {1, 1, 140, 32},    {1, 28, 1670, 384}, {1, 29, 1672, 384}, {1, 37, 2788, 640}, {2, 0, 192, 32},
      {2, 28, 2304, 384}, {2, 37, 3840, 640}, {0, 38, 0, 0},      {3, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ac3FrameBytes(c.fscod, c.frmsizecod), c.bytes) << c.fscod << " " << c.frmsizecod;
    if (c.bytes) {
      EXPECT_EQ(ac3BitRate(c.frmsizecod >> 1), c.kbps * 1000);
    }
  }
}

TEST(AudioTables, MpegBitRatesAndSizes) {
  // Layer bits 3 = I, 2 = II, 1 = III; first and last valid index of each layer.
  EXPECT_EQ(mpegBitRate(3, 1), 32000);
  EXPECT_EQ(mpegBitRate(3, 14), 448000);
  EXPECT_EQ(mpegBitRate(2, 2), 48000);
  EXPECT_EQ(mpegBitRate(2, 14), 384000);
  EXPECT_EQ(mpegBitRate(1, 2), 40000);
  EXPECT_EQ(mpegBitRate(1, 14), 320000);
  EXPECT_EQ(mpegBitRate(2, 0), 0);
  EXPECT_EQ(mpegBitRate(2, 15), 0);
  EXPECT_EQ(mpegBitRate(0, 5), 0);
  EXPECT_EQ(mpegFrameBytes(2, 192000, 1, false), 576);
  EXPECT_EQ(mpegFrameBytes(2, 192000, 0, false), 626);
  EXPECT_EQ(mpegFrameBytes(2, 192000, 0, true), 627);
  EXPECT_EQ(mpegFrameBytes(2, 192000, 1, true), 576);  // padding counts only at 44.1 kHz
  EXPECT_EQ(mpegFrameBytes(3, 32000, 0, false), 32);   // 4 x truncate(12 x 32000 / 44100)
  EXPECT_EQ(mpegFrameBytes(3, 32000, 0, true), 36);
  EXPECT_EQ(mpegFrameBytes(1, 320000, 2, false), 1440);
}

TEST(AudioTables, DurationsAndHeaderDecoding) {
  FrameHeader h;
  ASSERT_TRUE(decodeAc3(0x1C, h));  // 48 kHz, 384 kbit/s
  EXPECT_EQ(h.size, 1536);
  EXPECT_DOUBLE_EQ(frameDurationTicks(h), 864000.0);
  ASSERT_TRUE(decodeMpeg(0xFD, 0xA2, h));  // Layer II, 192 kbit/s, 44.1 kHz, padded
  EXPECT_EQ(h.size, 627);
  EXPECT_DOUBLE_EQ(frameDurationTicks(h), 1152 * 27000000.0 / 44100);
  ASSERT_TRUE(decodeMpeg(0xFD, 0xA4, h));  // 48 kHz
  EXPECT_DOUBLE_EQ(frameDurationTicks(h), 648000.0);
  EXPECT_FALSE(decodeAc3(0xC0, h));         // fscod 3
  EXPECT_FALSE(decodeAc3(0x26, h));         // frmsizecod 38
  EXPECT_FALSE(decodeMpeg(0xF9, 0xA4, h));  // layer 0
  EXPECT_FALSE(decodeMpeg(0xFD, 0xAC, h));  // sampling_frequency 3
  EXPECT_FALSE(decodeMpeg(0xFD, 0x04, h));  // free format
  EXPECT_FALSE(decodeMpeg(0xFD, 0xF4, h));  // bitrate_index 15
}

TEST(AudioTables, StreamRate) {
  // AC-3 384 kbit/s, 1536-byte frames, one frame per timestamped PES.
  const double g = 5.0 * 384000 / 1536 + 9.0 * 384000 / 1536;
  EXPECT_DOUBLE_EQ(audioStreamRate(384000, 1536, 1, 1, false), (384000 + g) * 188 / 184 + 1);
  EXPECT_DOUBLE_EQ(audioStreamRate(384000, 1536, 1, 1, true),
                   (384000 + g) * 188 / 184 + 1 + 184.0 * 384000 / 1536);
  // Frames shorter than a packet pay for the headers' extra packets.
  const double g2 = 5.0 * 32000 / 96 + 9.0 * 32000 / 96;
  EXPECT_DOUBLE_EQ(audioStreamRate(32000, 96, 1, 1, false),
                   (32000 + g2) * 188 / 184 + 1 + (184 * g2 / 96) * 188 / 184);
}

std::vector<uint8_t> garbage(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 37 + 11) & 0x7F);  // never 0xFF
  return v;
}

TEST(AudioDetection, NeedsThreeFramesInARow) {
  using audiotest::ac3Frame;
  using audiotest::append;
  using audiotest::mpegFrame;
  std::vector<uint8_t> two = garbage(100);
  append(two, ac3Frame(0x1C), 2);
  append(two, garbage(50));
  Detection d = detectFormat(spanOf(two), 0);
  EXPECT_EQ(d.format, AudioFormat::kUnknown);

  std::vector<uint8_t> three = garbage(100);
  append(three, ac3Frame(0x1C), 3);
  d = detectFormat(spanOf(three), 0);
  EXPECT_EQ(d.format, AudioFormat::kAc3);
  EXPECT_EQ(d.position, 100);

  // A lone MPEG header and a false 0x0B 0x77 before real MPEG frames do not count.
  std::vector<uint8_t> mixed = garbage(10);
  append(mixed, {0xFF, 0xFD, 0xA4, 0x00, 0x0B, 0x77, 0, 0, 0x1C, 0x01});
  size_t start = mixed.size();
  append(mixed, mpegFrame(0xFD, 0xA4), 3);
  d = detectFormat(spanOf(mixed), 0);
  EXPECT_EQ(d.format, AudioFormat::kMpeg);
  EXPECT_EQ(d.position, static_cast<int32_t>(start));
}

TEST(AudioDetection, EarliestChainWinsAndAc3IsTriedFirst) {
  using audiotest::ac3Frame;
  using audiotest::append;
  using audiotest::mpegFrame;
  // MPEG frames whose bodies hold an AC-3 chain later on: the MPEG chain starts first.
  std::vector<uint8_t> v = garbage(7);
  append(v, mpegFrame(0xFD, 0xA4), 3);
  append(v, ac3Frame(0x1C), 3);
  EXPECT_EQ(detectFormat(spanOf(v), 0).format, AudioFormat::kMpeg);
  std::vector<uint8_t> w = garbage(7);
  append(w, ac3Frame(0x1C), 3);
  append(w, mpegFrame(0xFD, 0xA4), 3);
  Detection d = detectFormat(spanOf(w), 0);
  EXPECT_EQ(d.format, AudioFormat::kAc3);
  EXPECT_EQ(d.position, 7);
}

TEST(AudioDetection, ReportsPositionsCutOffByTheBufferAndWrapsAcrossTwoPieces) {
  using audiotest::ac3Frame;
  using audiotest::append;
  std::vector<uint8_t> v = garbage(40);
  append(v, ac3Frame(0x1C), 3);
  std::vector<uint8_t> shortened(v.begin(), v.end() - 1600);
  Detection d = detectFormat(spanOf(shortened), 0);
  EXPECT_EQ(d.format, AudioFormat::kUnknown);
  EXPECT_EQ(d.firstIncomplete, 40);
  // The same bytes split in two pieces, as a wrapped ring holds them.
  for (int32_t cut : {1, 41, 42, 44, 45, 1576, 1577, 3000}) {
    ByteSpan span{v.data(), cut, v.data() + cut, static_cast<int32_t>(v.size()) - cut};
    d = detectFormat(span, 0);
    EXPECT_EQ(d.format, AudioFormat::kAc3) << cut;
    EXPECT_EQ(d.position, 40) << cut;
  }
}

}  // namespace
