// Targa pixels to Y'CbCr, and the caller's planes to the encoder's picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "colour_conversion.h"
#include "frame_conversion.h"
#include "frame_layout.h"

namespace {

using namespace pixenc;

struct Ycc {
  int y, cb, cr;
};

Ycc convertPixel(uint8_t r, uint8_t g, uint8_t b, ColourMatrix m) {
  uint8_t bgr[6] = {b, g, r, b, g, r};
  uint8_t y[2], cb[1], cr[1];
  convertBgrToYcbcr(bgr, 6, y, cb, cr, m);
  return {y[0], cb[0], cr[0]};
}

TEST(ColourConversion, StudioRangeValues) {
  struct Case {
    uint8_t r, g, b;
    ColourMatrix m;
    Ycc want;
  } cases[] = {
      {0, 0, 0, ColourMatrix::Bt709, {16, 128, 128}},
      {255, 255, 255, ColourMatrix::Bt709, {235, 128, 128}},
      {255, 0, 0, ColourMatrix::Bt709, {63, 102, 240}},
      {0, 255, 0, ColourMatrix::Bt709, {173, 42, 26}},
      {0, 0, 255, ColourMatrix::Bt709, {32, 240, 118}},
      {255, 0, 0, ColourMatrix::Bt601, {81, 90, 240}},
      {0, 255, 0, ColourMatrix::Bt601, {145, 54, 34}},
      {0, 0, 255, ColourMatrix::Bt601, {41, 240, 110}},
      {128, 128, 128, ColourMatrix::Bt601, {126, 128, 128}},
  };
  for (const Case &c : cases) {
    Ycc got = convertPixel(c.r, c.g, c.b, c.m);
    EXPECT_EQ(got.y, c.want.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(got.cb, c.want.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(got.cr, c.want.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(ColourConversion, BufferOrderAndTheHeadersShare) {
  // 18 header bytes and two pixel pairs: luma 6 + 4 bytes, chroma 3 + 2 bytes, nothing more.
  std::vector<uint8_t> buffer(18, 0);
  for (int i = 0; i < 2; ++i) {
    buffer.insert(buffer.end(), {0, 0, 255, 0, 0, 255});    // red pair
    buffer.insert(buffer.end(), {255, 255, 255, 0, 0, 0});  // white then black
  }
  std::vector<uint8_t> y(buffer.size(), 0xEE), cb(buffer.size(), 0xEE), cr(buffer.size(), 0xEE);
  convertBgrToYcbcr(buffer.data(), static_cast<int64_t>(buffer.size()), y.data(), cb.data(), cr.data(),
                    ColourMatrix::Bt709);
  EXPECT_EQ(y[5], 16);  // header bytes are zero: black
  EXPECT_EQ(y[6], 63);
  EXPECT_EQ(y[7], 63);
  EXPECT_EQ(y[8], 235);
  EXPECT_EQ(y[9], 16);
  EXPECT_EQ(y[14], 0xEE);  // 42 bytes give 14 luma bytes
  EXPECT_EQ(cb[2], 128);
  EXPECT_EQ(cr[3], 240);
  EXPECT_EQ(cb[4], 128);  // white and black average to grey
  EXPECT_EQ(cr[4], 128);
  EXPECT_EQ(cb[7], 0xEE);  // and 7 chroma bytes
}

TEST(ColourConversion, ALonePixelAtTheEndHasLumaOnly) {
  uint8_t bgr[9] = {0, 0, 0, 0, 0, 0, 255, 255, 255};
  uint8_t y[4] = {0, 0, 0, 0xEE}, cb[2] = {0, 0xEE}, cr[2] = {0, 0xEE};
  convertBgrToYcbcr(bgr, 9, y, cb, cr, ColourMatrix::Bt601);
  EXPECT_EQ(y[2], 235);
  EXPECT_EQ(y[3], 0xEE);
  EXPECT_EQ(cb[1], 0xEE);
  EXPECT_EQ(cr[1], 0xEE);
}

TEST(FrameLayout, RowsComeTheRightWayUp) {
  // Rows stored bottom-up: the stored first row is the picture's last.
  std::vector<uint8_t> plane = {1, 1, 2, 2, 3, 3};
  std::vector<uint8_t> out(3 * 4, 0);
  copyRowsUpright(plane.data(), 2, 3, {out.data(), 4});
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 3, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0}));
}

std::vector<uint8_t> halve(const std::vector<uint8_t> &topDownRows, bool interlaced) {
  // One byte per row; stored bottom-up as the caller's planes are.
  std::vector<uint8_t> bottomUp(topDownRows.rbegin(), topDownRows.rend());
  std::vector<uint8_t> out(topDownRows.size() / 2, 0);
  halveChromaUpright(bottomUp.data(), 1, static_cast<int>(topDownRows.size()), interlaced, {out.data(), 1});
  return out;
}

TEST(FrameLayout, ProgressiveChromaAveragesRowPairs) {
  EXPECT_EQ(halve({0, 100, 200, 201, 10, 10, 7, 8}, false), (std::vector<uint8_t>{50, 201, 10, 8}));
}

TEST(FrameLayout, InterlacedChromaKeepsTheFieldsApart) {
  // Top field rows 0, 2, 4, 6 hold 0, 40, 80, 120; bottom field rows 1, 3, 5, 7 hold 200s.
  std::vector<uint8_t> rows = {0, 200, 40, 240, 80, 200, 120, 240};
  // Output rows: top (3a+b)/4 of rows 0,2; bottom (a+3b)/4 of rows 1,3; then rows 4,6 and 5,7.
  EXPECT_EQ(halve(rows, true), (std::vector<uint8_t>{10, 230, 90, 230}));
  // A field without a row below reuses its last row.
  EXPECT_EQ(halve({16, 200, 32, 100, 48, 60}, true), (std::vector<uint8_t>{20, 125, 48}));
}

// ---- The one-pass conversion ----

struct Planes {
  std::vector<uint8_t> y, cb, cr;
};

// Converts a top-down picture whose pixel (x, y) has colour(x, y) = {b, g, r}.
template <typename Colour>
Planes convertWith(int w, int h, bool interlaced, ColourMatrix m, Colour colour,
                   ConversionLoops loops = ConversionLoops::Fastest) {
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = colour(x, y);
      for (int k = 0; k < 3; ++k) bgr[(static_cast<size_t>(y) * w + x) * 3 + k] = c[k];
    }
  Planes p{std::vector<uint8_t>(static_cast<size_t>(w) * h), std::vector<uint8_t>(static_cast<size_t>(w) * h / 4),
           std::vector<uint8_t>(static_cast<size_t>(w) * h / 4)};
  ConversionScratch scratch;
  convertPicture({bgr.data(), 3 * w, w, h}, interlaced, m, {p.y.data(), w}, {p.cb.data(), w / 2},
                 {p.cr.data(), w / 2}, scratch, loops);
  return p;
}

TEST(PictureConversion, LumaIsThePairConversionsAndFlatChromaItsValue) {
  std::mt19937 rng(3);
  for (ColourMatrix m : {ColourMatrix::Bt601, ColourMatrix::Bt709}) {
    // Luma of every pixel exactly as before.
    std::vector<std::array<uint8_t, 3>> colours(64 * 8);
    for (auto &c : colours) c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    Planes p = convertWith(64, 8, true, m, [&](int x, int y) { return colours[static_cast<size_t>(y * 64 + x)]; });
    for (int i = 0; i < 64 * 8; ++i) {
      const auto &c = colours[static_cast<size_t>(i)];
      ASSERT_EQ(p.y[static_cast<size_t>(i)], convertPixel(c[2], c[1], c[0], m).y) << i;
    }
    // A flat picture keeps its chroma value everywhere, edges included, both ways of sampling.
    for (bool interlaced : {false, true}) {
      for (std::array<uint8_t, 3> c : {std::array<uint8_t, 3>{0, 0, 255}, {255, 0, 0}, {40, 200, 90}, {255, 255, 255}}) {
        Planes f = convertWith(32, 16, interlaced, m, [c](int, int) { return c; });
        const Ycc want = convertPixel(c[2], c[1], c[0], m);
        for (size_t i = 0; i < f.cb.size(); ++i) {
          ASSERT_NEAR(f.cb[i], want.cb, 1) << i;
          ASSERT_NEAR(f.cr[i], want.cr, 1) << i;
        }
      }
    }
  }
}

// Across, chroma sits on the even luma samples: a picture symmetric about an even column gives
// chroma symmetric about that column's chroma sample (the pair mean sat half a pixel to the right).
TEST(PictureConversion, ChromaSitsOnTheEvenSamplesAcross) {
  const int centre = 32;
  Planes p = convertWith(64, 4, false, ColourMatrix::Bt709, [centre](int x, int) {
    const int d = std::abs(x - centre);
    return std::array<uint8_t, 3>{static_cast<uint8_t>(d < 3 ? 255 : 0), 0, static_cast<uint8_t>(d * 7)};
  });
  for (int j = 1; j < 12; ++j) {
    EXPECT_EQ(p.cb[centre / 2 - j], p.cb[centre / 2 + j]) << j;
    EXPECT_EQ(p.cr[centre / 2 - j], p.cr[centre / 2 + j]) << j;
  }
}

// Down: a progressive picture's chroma sits midway between two rows, so a picture symmetric about
// the border of rows 7 and 8 gives chroma rows symmetric about it; an interlaced picture keeps its
// fields apart, so colour in one field only never reaches the other field's chroma rows.
TEST(PictureConversion, ChromaDownPerFrameOrPerField) {
  Planes p = convertWith(16, 16, false, ColourMatrix::Bt709, [](int, int y) {
    const int d = y < 8 ? 7 - y : y - 8;
    return std::array<uint8_t, 3>{static_cast<uint8_t>(d * 30), 0, 0};
  });
  for (int j = 0; j < 4; ++j) EXPECT_EQ(p.cb[static_cast<size_t>((3 - j) * 8)], p.cb[static_cast<size_t>((4 + j) * 8)]) << j;

  const std::array<uint8_t, 3> grey{128, 128, 128}, red{0, 0, 255};
  Planes f = convertWith(16, 32, true, ColourMatrix::Bt709, [&](int, int y) { return y % 2 ? red : grey; });
  const Ycc g = convertPixel(128, 128, 128, ColourMatrix::Bt709), r = convertPixel(255, 0, 0, ColourMatrix::Bt709);
  for (int row = 0; row < 16; ++row) {
    const int want = row % 2 ? r.cr : g.cr;  // chroma rows alternate top field, bottom field
    for (int x = 0; x < 8; ++x) ASSERT_NEAR(f.cr[static_cast<size_t>(row * 8 + x)], want, 1) << row;
  }
}

// The vector loops work in blocks of 16 pairs and leave the rest of a row to the portable ones:
// every width around a block's edge, random and extreme colours, gives the same bytes both ways.
TEST(PictureConversion, TheFastestLoopsGiveThePortableLoopsBytes) {
  std::mt19937 rng(11);
  const std::array<std::array<uint8_t, 3>, 4> extremes{{{0, 0, 0}, {255, 255, 255}, {255, 0, 255}, {0, 255, 0}}};
  for (int w : {2, 6, 30, 32, 34, 62, 64, 66, 96, 98, 720}) {
    for (ColourMatrix m : {ColourMatrix::Bt601, ColourMatrix::Bt709}) {
      for (bool interlaced : {false, true}) {
        const int h = 12;
        std::vector<std::array<uint8_t, 3>> colours(static_cast<size_t>(w) * h);
        for (auto &c : colours) {
          c = rng() % 4 ? std::array<uint8_t, 3>{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                                                  static_cast<uint8_t>(rng())}
                        : extremes[rng() % extremes.size()];
        }
        auto colour = [&](int x, int y) { return colours[static_cast<size_t>(y * w + x)]; };
        const Planes fast = convertWith(w, h, interlaced, m, colour, ConversionLoops::Fastest);
        const Planes portable = convertWith(w, h, interlaced, m, colour, ConversionLoops::Portable);
        ASSERT_EQ(fast.y, portable.y) << w;
        ASSERT_EQ(fast.cb, portable.cb) << w;
        ASSERT_EQ(fast.cr, portable.cr) << w;
      }
    }
  }
}

}  // namespace
