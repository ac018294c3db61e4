// Real streams from Targa-layout frames, checked with FFmpeg's decoder and our own reading of the
// bitstream.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pixenc.h"
#include "pixenc_test_support.h"
#include "test_command.h"

namespace {

using pixtest::Rgb;

// Saturated primaries lie far apart, so a swapped channel or a frame out of order misses the
// tolerances by a wide margin.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

std::vector<uint8_t> flat(int w, int h, Rgb c) {
  return pixtest::targaBuffer(w, h, [c](int, int) { return c; });
}

// Dark at the top, bright at the bottom; the left quarter red so left and right are told apart too.
std::vector<uint8_t> gradient(int w, int h) {
  // The grey runs from 0 in row 0 to exactly 255 in row h - 1, so h must be at least 2. With h =
  // 576, row 288 gives 288 * 255 / 575 = 127, the middle value checked after decoding.
  return pixtest::targaBuffer(w, h, [w, h](int x, int y) {
    if (x < w / 4) return kRed;
    auto v = static_cast<uint8_t>(y * 255 / (h - 1));
    return Rgb{v, v, v};
  });
}

// The order matters: expectPicturesDecodeBack expects two frames each of red, green and blue and
// then two gradients, eight in all.
std::vector<std::vector<uint8_t>> testFrames(int w, int h) {
  return {flat(w, h, kRed),  flat(w, h, kRed),  flat(w, h, kGreen), flat(w, h, kGreen),
          flat(w, h, kBlue), flat(w, h, kBlue), gradient(w, h),     gradient(w, h)};
}

// The mean colour of a block of a decoded rgb24 frame.
Rgb meanColour(const std::vector<uint8_t> &rgb, int width, int x0, int y0, int w, int h) {
  // The block must lie inside the frame, as nothing is clipped here. The divisions drop the
  // fraction, so a mean can come out up to one step low, well within the tolerances used.
  long sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      for (int k = 0; k < 3; ++k) sum[k] += rgb[(static_cast<size_t>(y) * width + x) * 3 + k];
  long n = static_cast<long>(w) * h;
  return {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
          static_cast<uint8_t>(sum[2] / n)};
}

void expectColourNear(Rgb got, Rgb want, int tolerance, const std::string &what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what << " red";
  EXPECT_NEAR(got.g, want.g, tolerance) << what << " green";
  EXPECT_NEAR(got.b, want.b, tolerance) << what << " blue";
}

// Every frame's colours and the gradient's way up.
void expectPicturesDecodeBack(const std::string &path, int w, int h) {
  auto frames = pixtest::decodeRgb(path, w, h);
  // This assertion leaves only this helper, not the calling test, but it keeps the loops below
  // from indexing frames that were not decoded.
  ASSERT_EQ(frames.size(), 8u);
  const Rgb want[] = {kRed, kRed, kGreen, kGreen, kBlue, kBlue};
  for (int i = 0; i < 6; ++i) {
    // The middle half of the picture has to match within 4 steps. The 16x16 corner is a small
    // sample at the picture's edge, so it is allowed 8.
    expectColourNear(meanColour(frames[i], w, w / 4, h / 4, w / 2, h / 2), want[i], 4,
                     "frame " + std::to_string(i));
    // No block far off the colour either.
    expectColourNear(meanColour(frames[i], w, 0, 0, 16, 16), want[i], 8,
                     "corner of frame " + std::to_string(i));
  }
  for (int i = 6; i < 8; ++i) {
    const auto &f = frames[i];
    // The grey samples start at w / 2, clear of the red left quarter, and one channel is enough
    // because grey has all three equal. An upside-down picture would fail both the dark and the
    // bright check.
    Rgb top = meanColour(f, w, w / 2, 0, 64, 8);
    Rgb bottom = meanColour(f, w, w / 2, h - 8, 64, 8);
    EXPECT_LT(top.g, 16) << "the top row decodes dark (frame " << i << ")";
    EXPECT_GT(bottom.g, 240) << "the bottom row decodes bright (frame " << i << ")";
    Rgb middle = meanColour(f, w, w / 2, h / 2 - 4, 64, 8);
    EXPECT_NEAR(middle.g, 127, 6);
    // A mirrored picture would show grey here. The block spans columns 8 to 23, well inside the
    // red area, which is 180 columns wide for a 720 pixel picture.
    expectColourNear(meanColour(f, w, 8, h / 2, 16, 16), kRed, 8, "left quarter");
  }
}

// One format to encode, with the values ffprobe should report for it. The settings are held as a
// function, so the map is built when the test runs. The level uses the MPEG-2 codes, where 4 is
// High and 8 is Main, so a higher level has the lower number.
struct FormatCase {
  const char *name;
  std::map<int, std::string> (*settings)();
  int width, height;
  const char *fieldOrder, *frameRate, *displayAspect, *colourSpace;
  int level;
  const char *primaries, *transfer;
};

class EncodedFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EncodedFormat, FfmpegReadsWhatTheSettingsAsk) {
  if (!plextest::haveTool("ffprobe") || !plextest::haveTool("ffmpeg"))
    GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const FormatCase &c = GetParam();
  pixtest::TestRoot root;
  root.writeSettings(c.settings());
  std::string out = root.path("clip.vbs");
  pixtest::encodeTargas(out, testFrames(c.width, c.height));

  pixtest::ProbeResult p = pixtest::probe(out);
  EXPECT_EQ(p.codec, "mpeg2video");
  EXPECT_EQ(p.profile, "Main");
  EXPECT_EQ(p.level, c.level);
  EXPECT_EQ(p.width, c.width);
  EXPECT_EQ(p.height, c.height);
  EXPECT_EQ(p.pixFmt, "yuv420p");
  EXPECT_EQ(p.fieldOrder, c.fieldOrder);
  EXPECT_EQ(p.frameRate, c.frameRate);
  EXPECT_EQ(p.displayAspect, c.displayAspect);
  EXPECT_EQ(p.colourSpace, c.colourSpace);
  EXPECT_EQ(p.colourPrimaries, c.primaries);
  EXPECT_EQ(p.colourTransfer, c.transfer);
  EXPECT_EQ(p.frames, 8);
  // ffprobe can describe a damaged stream without complaint, so a full decode has to stay silent
  // as well.
  EXPECT_EQ(pixtest::decodeErrors(out), "");
  expectPicturesDecodeBack(out, c.width, c.height);
}

// The same frames as rows for the library's own conversion (bottom-up, as in the Targa buffer),
// every other one through the planes instead: both ways give the pictures back, in their order.
TEST_P(EncodedFormat, PicturesGiveTheFramesBackInOrder) {
  if (!plextest::haveTool("ffprobe") || !plextest::haveTool("ffmpeg"))
    GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const FormatCase &c = GetParam();
  pixtest::TestRoot root;
  root.writeSettings(c.settings());
  // The first pass sends the eight frames through MPGStreamAddPicture. In the second, frames 1, 3,
  // 5 and 7 go through the planes, and since the frames come in equal pairs, each picture takes
  // both ways once.
  for (bool mixed : {false, true}) {
    const std::string out = root.path(mixed ? "mixed.vbs" : "pictures.vbs");
    MPG_PARMS parms{};
    MPGStreamCreate(parms, out.c_str());
    int i = 0;
    for (const auto &targa : testFrames(c.width, c.height)) {
      if (mixed && i++ % 2) {
        pixtest::addTargaFrame(targa);
        continue;
      }
      const size_t row = static_cast<size_t>(c.width) * 3;
      const uint8_t *bottomRow = targa.data() + 18;
      while (!MPGStreamIsReady()) {
      }
      // The top row is stored last, so the call gets its address and a negative stride that walks
      // back through the buffer. For 720x576 a row is 2160 bytes and the top row starts at 18 +
      // 575 * 2160 = 1242018.
      MPGStreamAddPicture(bottomRow + (c.height - 1) * row, -static_cast<int32_t>(row));
    }
    MPGStreamClose();
    EXPECT_EQ(pixtest::probe(out).frames, 8);
    EXPECT_EQ(pixtest::decodeErrors(out), "");
    expectPicturesDecodeBack(out, c.width, c.height);
  }
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores, and they must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncodedFormat,
    ::testing::Values(FormatCase{"hd1080i", pixtest::settings1080i, 1920, 1080, "tt", "30000/1001", "16:9",
                                 "bt709", 4, "bt709", "bt709"},
                      // Main level: the SD buffer is cut to what it allows.
                      FormatCase{"sd576i", pixtest::settings576i, 720, 576, "tt", "25/1", "4:3", "bt470bg", 8,
                                 "bt470bg", "bt470bg"},
                      // BT.601 colour although the settings still say BT.709.
                      FormatCase{"sd480i", pixtest::settings480i, 720, 480, "tt", "30000/1001", "4:3",
                                 "smpte170m", 8, "smpte170m", "smpte170m"},
                      FormatCase{"hd720p", pixtest::settings720p, 1280, 720, "progressive", "60000/1001",
                                 "16:9", "bt709", 4, "bt709", "bt709"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EncodedStream, BottomFieldFirstWhenLine33IsZero) {
  if (!plextest::haveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  pixtest::TestRoot root;
  auto settings = pixtest::settings576i();
  // settings576i has "1" here and the sd576i case expects "tt" from it, so this one line is what
  // turns the order round.
  settings[33] = "0";
  root.writeSettings(settings);
  std::string out = root.path("bff.vbs");
  pixtest::encodeTargas(out, {flat(720, 576, kGreen), flat(720, 576, kBlue)});
  EXPECT_EQ(pixtest::probe(out).fieldOrder, "bb");
}

}  // namespace
