// Reading the encoder settings and what they mean for the stream.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "encoder_settings.h"
#include "pixenc.h"
#include "stream_format.h"

namespace {

using namespace pixenc;

// Checks how the text of the settings file becomes an EncoderSettings and which stream values
// follow from it, without encoding a frame. The parsing tests edit a copy of the shipped text
// through withLine and turn a failed parse into a string with failureOf. The stream tests get
// their settings from format, which parses the same text and then overwrites size, rate and buffer
// fields directly. The shipped file is read again on each call, so one test's edits don't reach
// another.
std::string shipped() {
  // Binary mode keeps the CR LF line ends as they are on disk; withLine and the short-file test
  // search for that pair.
  std::ifstream in(std::string(PLEXWRIGHT_SOURCE_DIR) + "/resources/Pixenc.ini", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shipped file with one line's start replaced (up to the first blank).
std::string withLine(int line, const std::string &value) {
  std::string text = shipped();
  size_t start = 0;
  for (int i = 0; i < line; ++i) start = text.find("\r\n", start) + 2;
  size_t end = text.find_first_of(" \r", start);
  return text.replace(start, end - start, value);
}

// An empty result means the text was accepted. Other exception types pass through and fail the
// calling test.
std::string failureOf(const std::string &text) {
  try {
    parseEncoderSettings(text);
  } catch (const PixencError &e) {
    return e.what();
  }
  return "";
}

TEST(EncoderSettings, ShippedFileReadsAs1080i) {
  EncoderSettings s = parseEncoderSettings(shipped());
  EXPECT_EQ(s.gopLength, 15);
  EXPECT_EQ(s.anchorDistance, 3);
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  EXPECT_EQ(s.aspectCode, 3);
  EXPECT_EQ(s.frameRateCode, 5);
  EXPECT_EQ(s.bitRate, 30000000);
  EXPECT_EQ(s.vbvUnits, 597);
  EXPECT_FALSE(s.progressive);
  EXPECT_EQ(s.videoFormat, 2);
  EXPECT_EQ(s.colourPrimaries, 1);
  EXPECT_EQ(s.transfer, 1);
  EXPECT_EQ(s.matrix, 1);
  EXPECT_TRUE(s.topFieldFirst);
  // The settings hold no level; it is derived. A width of 1920 is past the 1440 columns of
  // High-1440, which leaves High level.
  EXPECT_EQ(mainProfileLevel(s), kLevelHigh);
}

TEST(EncoderSettings, ValuesAreTakenFromTheLineStartsAlone) {
  // The lines as the Targa dialog leaves them: a value overwritten over an older, longer one.
  std::string text = withLine(14, "720 ");
  // The line now holds 720, a blank and a leftover 0. Reading has to stop at the blank, or the
  // second number would disturb the width.
  text = text.replace(text.find("720 "), 8, "720 0          ");
  EXPECT_EQ(parseEncoderSettings(text).width, 720);
  // Line ends of LF alone are read too.
  std::string lf = shipped();
  // Erasing one character at the match removes the CR and leaves the LF, so the line count stays
  // the same.
  for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
  EXPECT_EQ(parseEncoderSettings(lf).height, 1080);
}

// Each case spoils one line of a valid file, so the failure can come from that line alone. 1921
// lies within the width's range and fails the later evenness check; -1080 is read as a number and
// fails the range, while x1080 isn't read at all. The twenty-digit bit rate is beyond 64 bits.
TEST(EncoderSettings, BadValuesNameTheirLine) {
  struct Case {
    int line;
    std::string value;
    std::string message;
  } cases[] = {
      {14, "0", "line 14 of the encoder settings (width) is 0, expected 16 to 16383"},
      {15, "99999", "line 15 of the encoder settings (height) is 99999, expected 16 to 16383"},
      {14, "1921", "the frame size 1921x1080 is not even in both directions"},
      {15, "x1080", "line 15 of the encoder settings does not start with a number"},
      {15, "-1080", "line 15 of the encoder settings (height) is -1080"},
      {16, "5", "line 16 of the encoder settings (aspect_ratio_information) is 5"},
      {17, "9", "line 17 of the encoder settings (frame_rate_code) is 9"},
      {17, "0", "line 17 of the encoder settings (frame_rate_code) is 0"},
      {18, "0", "line 18 of the encoder settings (bit rate) is 0"},
      {18, "99999999999999999999", "line 18 of the encoder settings holds a number too large"},
      {19, "0", "line 19 of the encoder settings (vbv_buffer_size) is 0"},
      {10, "0", "line 10 of the encoder settings (frames per GOP) is 0"},
      {11, "18", "line 11 of the encoder settings (distance between I or P pictures) is 18"},
      {24, "2", "line 24 of the encoder settings (progressive_sequence) is 2"},
      {26, "6", "line 26 of the encoder settings (video_format) is 6"},
      {27, "0", "line 27 of the encoder settings (colour_primaries) is 0"},
      {29, "256", "line 29 of the encoder settings (matrix_coefficients) is 256"},
      {33, "2", "line 33 of the encoder settings (top_field_first) is 2"},
  };
  for (const Case &c : cases) {
    std::string failure = failureOf(withLine(c.line, c.value));
    // Some rows give only the start of a message, hence the search. A value that is wrongly
    // accepted yields an empty failure, which contains none of the messages.
    EXPECT_NE(failure.find(c.message), std::string::npos)
        << "line " << c.line << " = " << c.value << ": " << failure;
  }
}

TEST(EncoderSettings, AShortFileNamesTheFirstMissingLine) {
  std::string text = shipped();
  size_t start = 0;
  for (int i = 0; i < 14; ++i) start = text.find("\r\n", start) + 2;
  EXPECT_EQ(failureOf(text.substr(0, start)), "pixenc: line 14 of the encoder settings is missing");
  EXPECT_EQ(failureOf(""), "pixenc: line 10 of the encoder settings is missing");
}

TEST(EncoderSettings, AMissingFileThrows) {
  try {
    readEncoderSettings("/nonexistent/Pixenc.ini");
    // Reached when the read returns normally; without it a missing exception would pass unnoticed.
    FAIL() << "no exception";
  } catch (const PixencError &e) {
    EXPECT_NE(std::string(e.what()).find("cannot open the encoder settings /nonexistent/Pixenc.ini"),
              std::string::npos)
        << e.what();
  }
}

// The fields are set after parsing, so they skip the parser's checks. What isn't a parameter stays
// as shipped: interlaced, with colour codes of 1.
EncoderSettings format(int width, int height, int frameRateCode, int64_t bitRate, int vbvUnits) {
  EncoderSettings s = parseEncoderSettings(shipped());
  s.width = width;
  s.height = height;
  s.frameRateCode = frameRateCode;
  s.bitRate = bitRate;
  s.vbvUnits = vbvUnits;
  return s;
}

// Several rows sit exactly on a limit and must still fit: 720 x 576 x 25 = 10368000 samples a
// second is Main level's maximum, and 1920 x 1088 x 30 = 62668800 is High level's. A large buffer
// doesn't raise the level, but a high bit rate does.
TEST(StreamFormat, LevelIsTheLowestThatHoldsTheStream) {
  struct Case {
    int width, height, frameRateCode;
    int64_t bitRate;
    int vbvUnits;
    int level;
  } cases[] = {
      {352, 288, 3, 4000000, 29, kLevelLow},          {720, 576, 3, 15000000, 112, kLevelMain},
      {720, 576, 3, 15000000, 224, kLevelMain},      // the SD formats' buffer is cut to Main level's
      {720, 480, 4, 30000000, 112, kLevelHigh1440},  // and so is the dialog's default rate
      {1440, 1080, 4, 30000000, 448, kLevelHigh1440}, {1920, 1080, 4, 30000000, 597, kLevelHigh},
      {1280, 720, 8, 30000000, 448, kLevelHigh},  // 55 million samples a second
      {1920, 1088, 5, 50000000, 597, kLevelHigh},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mainProfileLevel(format(c.width, c.height, c.frameRateCode, c.bitRate, c.vbvUnits)), c.level)
        << c.width << "x" << c.height;
}

TEST(StreamFormat, NoLevelHoldsTheStreamThrows) {
  // 2048 columns and 1200 lines exceed High level's frame size, 80000001 is one past its bit rate,
  // and 1920 x 1080 x 60 is about twice its sample rate.
  EXPECT_THROW(mainProfileLevel(format(2048, 1080, 4, 30000000, 597)), PixencError);
  EXPECT_THROW(mainProfileLevel(format(1920, 1200, 4, 30000000, 597)), PixencError);
  EXPECT_THROW(mainProfileLevel(format(1920, 1080, 4, 80000001, 597)), PixencError);
  EXPECT_THROW(mainProfileLevel(format(1920, 1080, 8, 30000000, 597)), PixencError);  // 1080p60
}

// vbv_delay counts 90 kHz ticks in 16 bits with 0xFFFF reserved, so it reaches 65534 / 90000 =
// 0.728 s. At 10 Mbit/s that is about 7281555 bits, or 444 whole units of 16384.
TEST(StreamFormat, RateAndBuffer) {
  EXPECT_EQ(codedBitRate(format(1920, 1080, 4, 30000000, 597)), 30000000);
  // The header stores the rate in units of 400 bit/s, rounded up: 30000000 is exactly 75000 units,
  // and one bit more needs 75001.
  EXPECT_EQ(codedBitRate(format(1920, 1080, 4, 30000001, 597)), 30000400);
  // 597 units hold 0.33 s at 30 Mbit/s: all of it is used.
  EXPECT_EQ(vbvBufferBits(format(1920, 1080, 4, 30000000, 597)), 597 * 16384);
  // At 10 Mbit/s vbv_delay reaches 0.728 s only: 444 units of the 597.
  EXPECT_EQ(vbvBufferBits(format(1920, 1080, 4, 10000000, 597)), 444 * 16384);
  // The level bounds the buffer: the SD formats' 224 units become Main level's 112, a buffer past
  // High level's 597 becomes 597.
  EXPECT_EQ(vbvBufferBits(format(720, 480, 4, 10000000, 224)), 112 * 16384);
  EXPECT_EQ(vbvBufferBits(format(720, 576, 3, 15000000, 224)), 112 * 16384);
  // The same 224 units survive here because 30 Mbit/s is past Main level's 15, and High-1440
  // allows 448.
  EXPECT_EQ(vbvBufferBits(format(720, 480, 4, 30000000, 224)), 224 * 16384);  // High-1440 at 30 Mbit/s
  EXPECT_EQ(mainProfileLevel(format(1920, 1080, 4, 30000000, 598)), kLevelHigh);
  EXPECT_EQ(vbvBufferBits(format(1920, 1080, 4, 30000000, 598)), 597 * 16384);
}

// Standard definition is described as BT.601 by its frame rate unless the settings name one of
// BT.601's codes; high definition keeps the settings' primaries and transfer with the BT.709 matrix.
TEST(StreamFormat, ColourDescriptionBySizeAndRate) {
  struct Case {
    int width, height, frameRateCode, asked, signalled;
  } cases[] = {
      {720, 480, 4, 1, 6},   {720, 480, 7, 1, 6},  {720, 480, 4, 2, 6}, {720, 576, 3, 1, 5},
      {720, 576, 6, 1, 5},   {720, 576, 3, 6, 6},  {720, 480, 4, 5, 5}, {1920, 1080, 4, 1, 1},
      {1920, 1080, 3, 6, 6}, {1280, 720, 7, 1, 1},
  };
  for (const Case &c : cases) {
    EncoderSettings s = format(c.width, c.height, c.frameRateCode, 10000000, 112);
    s.colourPrimaries = s.transfer = s.matrix = c.asked;
    // Above 576 lines the matrix is 1 whatever was asked: 1920x1080 asked for 6 signals 6, 6 and
    // 1.
    const int matrix = c.height > 576 ? 1 : c.signalled;
    EXPECT_EQ(signalledPrimaries(s), c.signalled) << c.width << "x" << c.height << " " << c.frameRateCode;
    EXPECT_EQ(signalledTransfer(s), c.signalled) << c.width << "x" << c.height << " " << c.frameRateCode;
    EXPECT_EQ(signalledMatrix(s), matrix) << c.width << "x" << c.height << " " << c.frameRateCode;
  }
}

TEST(StreamFormat, FrameRatesAndAspects) {
  EXPECT_EQ(frameRateOf(4).num, 30000);
  EXPECT_EQ(frameRateOf(4).den, 1001);
  EXPECT_EQ(frameRateOf(3).num, 25);
  EXPECT_THROW(frameRateOf(9), PixencError);
  // Sample aspect is display aspect times height over width: 16 x 576 / (9 x 720) = 9216 / 6480,
  // reduced to 64 / 45.
  Rational sd = sampleAspectOf(3, 720, 576);  // 16:9 on 720x576
  EXPECT_EQ(sd.num, 64);
  EXPECT_EQ(sd.den, 45);
  Rational hd = sampleAspectOf(3, 1920, 1080);
  EXPECT_EQ(hd.num, 1);
  EXPECT_EQ(hd.den, 1);
}

TEST(StreamFormat, SignalledMatrixIsTheOneConvertedWith) {
  EncoderSettings hd = format(1920, 1080, 4, 30000000, 597);
  hd.matrix = 6;
  EXPECT_EQ(signalledMatrix(hd), 1);
  EncoderSettings sd = format(720, 576, 3, 15000000, 224);
  sd.matrix = 1;                      // the shipped file's value, left there by an HD format
  EXPECT_EQ(signalledMatrix(sd), 5);  // 25 pictures a second
  // The size is still 720x576, so it is the frame rate and not the line count that turns 5 into 6.
  sd.frameRateCode = 4;
  EXPECT_EQ(signalledMatrix(sd), 6);  // 29.97
  sd.matrix = 5;
  EXPECT_EQ(signalledMatrix(sd), 5);
}

}  // namespace
