// The picture decoder against the buffer's own run-length decoding and 32-to-24-bit step: the same
// pixels when both succeed and a failure exactly where they fail, on packets made to stop short,
// overrun the picture or overrun the data, with footers behind them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "generate/targa_picture.h"
#include "generate/targa_pixels.h"

namespace plexwright {
namespace {

struct Expected {
  bool ok;
  std::vector<uint8_t> pixels;  // 3 bytes each
};

// What the buffer path makes of the same pixel bytes.
Expected bufferPath(const std::vector<uint8_t> &data, bool runLength, int d, size_t pixels) {
  std::vector<uint8_t> buffer(kTargaHeaderSize, 0);
  buffer[16] = static_cast<uint8_t>(8 * d);
  buffer.insert(buffer.end(), data.begin(), data.end());
  const size_t expected = pixels * static_cast<size_t>(d) + kTargaHeaderSize;
  if (buffer.size() < expected) buffer.resize(expected, 0);
  size_t dataLength = kTargaHeaderSize + data.size();
  size_t capacity = expected;
  if (runLength) {
    if (!runLengthDecode(buffer, dataLength, capacity, 8 * d) || capacity != expected) return {false, {}};
  } else {
    if (dataLength + (d == 4 ? 1 : 0) < expected) return {false, {}};
    dataLength = std::min(dataLength, capacity);
  }
  if (d == 4 && !convert32To24(buffer, dataLength)) return {false, {}};
  return {true, std::vector<uint8_t>(buffer.begin() + kTargaHeaderSize,
                                     buffer.begin() + static_cast<std::ptrdiff_t>(kTargaHeaderSize + 3 * pixels))};
}

// Random packets for `pixels` pixels, with a chosen number of pixels more or fewer: a third of
// them short, as on busy pictures.
std::vector<uint8_t> packets(std::mt19937 &rng, int d, long pixels) {
  std::vector<uint8_t> out;
  while (pixels > 0) {
    const long count = std::min<long>(pixels, 1 + static_cast<long>(rng() % (rng() % 3 ? 128 : 5)));
    const bool run = rng() % 2;
    out.push_back(static_cast<uint8_t>((run ? 0x80 : 0) | (count - 1)));
    for (long i = 0; i < (run ? 1 : count) * d; ++i) out.push_back(static_cast<uint8_t>(rng()));
    pixels -= count;
  }
  return out;
}

TEST(TargaPicture, DecodesAsTheBufferPathDoes) {
  std::mt19937 rng(5);
  int cases = 0, failures = 0;
  for (int d : {3, 4}) {
    for (size_t pixels : {1u, 2u, 7u, 130u, 1000u}) {
      for (int trial = 0; trial < 40; ++trial) {
        const long extra = static_cast<long>(rng() % 5) - 2;  // packets for a few pixels more or fewer
        for (bool runLength : {true, false}) {
          std::vector<uint8_t> data;
          if (runLength) {
            data = packets(rng, d, std::max<long>(0, static_cast<long>(pixels) + extra));
          } else {
            data.resize(std::max<long>(0, static_cast<long>(pixels * d) + extra));
            for (auto &b : data) b = static_cast<uint8_t>(rng());
          }
          // Cut a few bytes off, or add a footer.
          const int tail = static_cast<int>(rng() % 7) - 3;
          if (tail < 0) data.resize(data.size() > size_t(-tail) ? data.size() + tail : 0);
          for (int i = 0; i < tail * 9; ++i) data.push_back(static_cast<uint8_t>(rng()));
          const Expected want = bufferPath(data, runLength, d, pixels);
          std::vector<uint8_t> got(3 * pixels, 0xEE);
          const PictureDecode r = decodeTargaPicture(data.data(), data.size(), runLength, d, pixels, got.data());
          ++cases;
          ASSERT_EQ(r == PictureDecode::Ok, want.ok)
              << "d " << d << " pixels " << pixels << " run-length " << runLength << " bytes " << data.size();
          if (want.ok) {
            ASSERT_EQ(got, want.pixels);
          } else {
            ++failures;
            EXPECT_EQ(r, runLength ? PictureDecode::RunLengthFailed : PictureDecode::Short);
          }
        }
      }
    }
  }
  // Both outcomes are well covered.
  EXPECT_GT(failures, cases / 5);
  EXPECT_LT(failures, cases * 4 / 5);
}

TEST(TargaPicture, PacketsThatOverrunFail) {
  struct Case {
    std::vector<uint8_t> data;
    size_t pixels;
    PictureDecode result;
  } cases[] = {
      {{0x81, 1, 2, 3}, 2, PictureDecode::Ok},                   // a run of two
      {{0x82, 1, 2, 3}, 2, PictureDecode::RunLengthFailed},      // a run of three into two pixels
      {{0x01, 1, 2, 3, 4, 5}, 2, PictureDecode::RunLengthFailed},  // a raw pair missing its last byte
      {{0x00, 1, 2, 3}, 2, PictureDecode::RunLengthFailed},      // data ends before the picture is whole
      {{0x80, 1, 2}, 1, PictureDecode::RunLengthFailed},         // a run value cut short
      {{0x81, 1, 2, 3, 0, 0, 0, 0}, 2, PictureDecode::Ok},       // a footer after the picture
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> out(3 * c.pixels);
    EXPECT_EQ(decodeTargaPicture(c.data.data(), c.data.size(), true, 3, c.pixels, out.data()), c.result);
  }
}

}  // namespace
}  // namespace plexwright
