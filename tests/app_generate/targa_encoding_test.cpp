/*
 * Checks how a Targa frame file becomes the 24-bit pixels handed to the video encoder, first step
 * by step and then as a whole. Run-length decoding and the 32-bit to 24-bit step are called
 * directly on buffers that begin with an 18-byte header; both change the buffer and its length in
 * place and return whether they succeeded. The fixture then writes frame files and sends them
 * through TargaEncoder to a fake encoder library, whose recorded lengths and first luma bytes show
 * what arrived. The fake's state is shared, so SetUp resets it before opening a stream. Frame
 * names and failure texts are compared as plain strings.
 */
#include <gtest/gtest.h>

#include "fake_encoder.h"
#include "generate/frame_names.h"
#include "generate/targa_encoder.h"
#include "generate/targa_pixels.h"
#include "generate_test_support.h"
#include "platform/scripted_ui.h"

namespace plexwright {
namespace {

using test::Rgb;
using test::targaFrame;

// Width and height stay zero, so the direct run-length tests give the picture size through the
// capacity. A test that goes through AddTargaFrame has to fill bytes 12 to 15 itself.
std::vector<uint8_t> header(int type, int bits) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = static_cast<uint8_t>(type);
  bytes[16] = static_cast<uint8_t>(bits);
  return bytes;
}

TEST(RunLengthTest, DecodesRunAndRawPacketsAndMarksTheBufferUncompressed) {
  std::vector<uint8_t> buffer = header(10, 24);
  // 0x81 has the top bit set, so it is a run of (0x81 & 0x7F) + 1 = 2 copies of 1, 2, 3. 0x01 is a
  // raw packet of two pixels, 4 to 9. That makes 12 bytes, so length and capacity both end at 18 +
  // 12 = 30 and the 0xEE bytes are no part of the picture.
  for (uint8_t b : {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE}) buffer.push_back(b);
  size_t length = buffer.size();
  size_t capacity = 18 + 4 * 3;
  buffer.resize(capacity);
  ASSERT_TRUE(runLengthDecode(buffer, length, capacity, 24));
  EXPECT_EQ(capacity, 30u);
  EXPECT_EQ(length, 30u);
  EXPECT_EQ(buffer[2], 2);
  const std::vector<uint8_t> pixels(buffer.begin() + 18, buffer.begin() + 30);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Counts above 64 use bit 6 of the packet byte: a run packet and a raw packet of each count, in both
// pixel sizes, against the pixels written out by hand.
TEST(RunLengthTest, CountsFrom65To128InRunAndRawPackets) {
  for (int bits : {24, 32}) {
    const size_t pixel = static_cast<size_t>(bits / 8);
    for (int count : {65, 66, 100, 127, 128}) {
      std::vector<uint8_t> buffer = header(10, bits);
      std::vector<uint8_t> expected;
      const std::vector<uint8_t> runPixel = {0x11, 0x22, 0x33, 0x44};
      // The low seven bits hold the count less one: 65 gives 0xC0 and 128 gives 0xFF. A decoder
      // that kept only six bits would read 65 as 1.
      buffer.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
      buffer.insert(buffer.end(), runPixel.begin(), runPixel.begin() + static_cast<std::ptrdiff_t>(pixel));
      for (int i = 0; i < count; ++i)
        expected.insert(expected.end(), runPixel.begin(),
                        runPixel.begin() + static_cast<std::ptrdiff_t>(pixel));
      buffer.push_back(static_cast<uint8_t>(count - 1));
      for (int i = 0; i < count; ++i) {
        for (size_t b = 0; b < pixel; ++b) {
          const uint8_t value = static_cast<uint8_t>(i * 4 + static_cast<int>(b));
          buffer.push_back(value);
          expected.push_back(value);
        }
      }
      size_t length = buffer.size();
      size_t capacity = 18 + expected.size();
      // The length was taken before this, so the zeros added here do not count as packets. For 65
      // pixels of 24 bits the packets end at 218 while the decoded picture needs 18 + 2 * 65 * 3 =
      // 408 bytes, and the buffer has to hold either.
      buffer.resize(std::max(length, capacity));
      ASSERT_TRUE(runLengthDecode(buffer, length, capacity, bits)) << bits << " " << count;
      EXPECT_EQ(capacity, 18 + expected.size()) << bits << " " << count;
      EXPECT_EQ(length, capacity);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 18)) << bits << " " << count;
    }
  }
}

TEST(RunLengthTest, PacketsThatWouldWritePastTheCapacityFail) {
  std::vector<uint8_t> buffer = header(10, 24);
  // 0x83 is a run of four pixels, 12 bytes, where the capacity leaves 6 after the header. The
  // decoder must refuse it by the capacity: the buffer itself is 30 bytes long and would not show
  // the overrun at once.
  for (uint8_t b : {0x83, 1, 2, 3, 0x00, 9, 9, 9, 0, 0, 0, 0}) buffer.push_back(b);
  size_t length = buffer.size();
  size_t capacity = 18 + 2 * 3;  // room for two pixels, the run has four
  if (buffer.size() < capacity) buffer.resize(capacity);
  EXPECT_FALSE(runLengthDecode(buffer, length, capacity, 24));
  // The type byte reads 2 after a failure too, so only the return value tells whether the pixels
  // can be used.
  EXPECT_EQ(buffer[2], 2);
  EXPECT_LE(capacity, 24u);
}

TEST(RunLengthTest, BytesAfterAFullPictureAreNotPixels) {
  // A file footer after the last packet, as Targa writers add it.
  std::vector<uint8_t> buffer = header(10, 24);
  // A run of two pixels fills the picture exactly, up to byte 24. Decoding has to stop there: the
  // footer's first zero would otherwise read as a raw packet of one more pixel, and a good file
  // would fail for lack of room.
  for (uint8_t b : {0x81, 1, 2, 3}) buffer.push_back(b);
  // The explicit length keeps the leading zeros; built from the bare literal, the string would end
  // at the first of them and be empty.
  for (char c : std::string("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.", 26))
    buffer.push_back(static_cast<uint8_t>(c));
  buffer.push_back(0);
  size_t length = buffer.size();
  size_t capacity = 18 + 2 * 3;
  ASSERT_TRUE(runLengthDecode(buffer, length, capacity, 24));
  EXPECT_EQ(capacity, 24u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 18, buffer.begin() + 24),
            (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
}

TEST(RunLengthTest, RawPacketsRunningPastTheDataFail) {
  std::vector<uint8_t> buffer = header(10, 24);
  for (uint8_t b : {0x05, 1, 2, 3, 4, 5, 6, 7}) buffer.push_back(b);  // six pixels promised, two there
  size_t length = buffer.size();
  size_t capacity = 18 + 6 * 3;
  // This pads the buffer from 26 to 36 bytes, so the missing pixel data is there to be read as
  // zeros. Only the length, still 26, shows that the packet has 7 of its 18 bytes.
  buffer.resize(capacity);
  EXPECT_FALSE(runLengthDecode(buffer, length, capacity, 24));
}

TEST(ThirtyTwoBitTest, KeepsThreeBytesOfEachPixelAndChecksTheLastGroup) {
  struct Case {
    size_t pixelBytes;
    bool ok;
    size_t length;
  };
  // Eight bytes are two pixels, which shrink to 6: 18 + 6 = 24. Eleven leave a last group of
  // three, a pixel that lacks only its alpha byte, so it is kept and the length is 27. Nine and
  // ten leave one or two bytes, too few for a colour, so the step fails with the length at the two
  // whole pixels.
  for (const Case &c : {Case{8, true, 24}, Case{11, true, 27}, Case{9, false, 24}, Case{10, false, 24}}) {
    std::vector<uint8_t> buffer = header(2, 32);
    for (size_t i = 0; i < c.pixelBytes; ++i) buffer.push_back(static_cast<uint8_t>(i + 1));
    size_t length = buffer.size();
    EXPECT_EQ(convert32To24(buffer, length), c.ok) << c.pixelBytes;
    EXPECT_EQ(length, c.length) << c.pixelBytes;
    // The depth byte becomes 24 in the failing cases as well, so it does not prove success.
    EXPECT_EQ(buffer[16], 24);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 18, buffer.begin() + 24),
              (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
  }
}

TEST(FrameNamesTest, NumberingKeepsWidthAndNeverCutsDigits) {
  struct Case {
    std::string first;
    int64_t number;
    std::string expected;
  };
  // The width of the first number is a minimum: after shot0098, 100 becomes 0100, while after
  // shot9, 10 simply takes two digits. A name without digits gets the number put before its
  // extension, so clip.tga with 0 gives clip0.tga.
  const Case cases[] = {
      {"/clip/shot0098.tga", 98, "/clip/shot0098.tga"},
      {"/clip/shot0098.tga", 100, "/clip/shot0100.tga"},
      {"/clip/shot9.tga", 10, "/clip/shot10.tga"},
      {"/a/clip.tga", 0, "/a/clip0.tga"},
      {"/a/c12.TGA", 13, "/a/c13.TGA"},
      // A folder named like a Targa file holds no number.
      {"/d/clips.tga.d/f00001.tga", 2, "/d/clips.tga.d/f00002.tga"},
      {"/d/7.tga/shot9.tga", 10, "/d/7.tga/shot10.tga"},
      {"/d/x.TGA/a.tga/c5.TGA", 6, "/d/x.TGA/a.tga/c6.TGA"},
      {"clip.tga/f3.tga", 4, "clip.tga/f4.tga"},
      // Nor does a ".tga" inside the file name: the number is the one before its extension.
      {"/d/shot.tga.001.tga", 2, "/d/shot.tga.002.tga"},
      {"/d/a.tga0007.tga", 8, "/d/a.tga0008.tga"},
  };
  for (const Case &c : cases) {
    const std::string extension = c.first.substr(c.first.size() - 3);
    FrameNumbering numbering = splitFramePath(c.first, searchExtension(extension));
    EXPECT_EQ(frameFileName(numbering, c.number, extension), c.expected) << c.first;
  }
  EXPECT_EQ(splitFramePath("/clip/shot0098.tga", ".tga").number, 98);
  EXPECT_EQ(searchExtension("tga"), ".tga");
  // Mixed case is searched for in capitals; it is not matched as written.
  EXPECT_EQ(searchExtension("Tga"), ".TGA");
}

TEST(FrameFailureTest, TextsByResult) {
  EXPECT_EQ(frameFailureText(1, 7),
            "Addition of frame 7 to stream failed: Couldn't open source file.\r\nStopping Process.\r\n");
  EXPECT_EQ(
      frameFailureText(2, 7),
      "Addition of frame 7 to stream failed: Failed to uncompress source file.\r\nStopping Process.\r\n");
  EXPECT_EQ(frameFailureText(3, 7),
            "Addition of frame 7 to stream failed: Failed to convert source file from 32bit to "
            "24bit.\r\nStopping Process.\r\n");
  EXPECT_EQ(frameFailureText(4, 7),
            "Addition of frame 7 to stream failed: Failed to convert targa buffer to YUV.\r\nStopping "
            "Process.\r\n");
  EXPECT_EQ(frameFailureText(5, 7),
            "Addition of frame 7 to stream failed: Failed to add YUV Frame to MPEG stream.\r\nStopping "
            "Process.\r\n");
  // A result without a text of its own still gives a complete entry, with the same start and end
  // as the others.
  EXPECT_EQ(frameFailureText(9, 7),
            "Addition of frame 7 to stream failed: Unknown Reason.\r\nStopping Process.\r\n");
}

class AddTargaFrameTest : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    test::resetFakeEncoder("");
    ASSERT_EQ(encoder.Create(path("out.vbs")), 1);
  }
  FrameResult add(const std::vector<uint8_t> &bytes) {
    test::writeBytes(dir / "f.tga", bytes);
    return encoder.AddTargaFrame(path("f.tga"));
  }
  ScriptedUi ui;
  EncoderLibrary library = test::fakeEncoderLibrary();
  // The encoder is built from the two members above, so they must be declared first.
  TargaEncoder encoder{ui, library};
};

TEST_F(AddTargaFrameTest, EveryFormHandsTheEncoderTheSame24BitPixelsWithoutTheHeader) {
  const Rgb colour{200, 100, 50};
  for (int bits : {24, 32}) {
    for (bool runLength : {false, true}) {
      ASSERT_EQ(add(targaFrame(16, 4, bits, runLength, colour)), FrameResult::Added) << bits << runLength;
      // The recorded length counts the header: 18 + 192 = 210 in all four forms. The 32-bit
      // picture starts as 18 + 256 = 274 bytes and reaches 210 once a byte of each pixel is
      // dropped.
      EXPECT_EQ(test::fakeEncoder().convertLengths.back(), 18 + 16 * 4 * 3);
      EXPECT_EQ(test::fakeEncoder().lumaStarts.back(),
                std::vector<uint8_t>(8, 100));  // green, header dropped
    }
  }
  EXPECT_TRUE(ui.messages.empty());
}

// Writers append the 26-byte TGA 2.0 footer after the pixels; it is no part of the picture in
// any form. A last pixel cut short inside the picture still fails.
TEST_F(AddTargaFrameTest, AFileFooterAfterTheLastPixelIsNotPixels) {
  const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
  for (int bits : {24, 32}) {
    for (bool runLength : {false, true}) {
      // The picture size in the header has to set where the pixels end. Counted as pixels, the
      // footer would turn the 256 bytes of the 32-bit picture into 282, which leaves a group of
      // two bytes, and the depth step would fail a good file.
      std::vector<uint8_t> bytes = targaFrame(16, 4, bits, runLength, {200, 100, 50});
      bytes.insert(bytes.end(), footer.begin(), footer.end());
      ASSERT_EQ(add(bytes), FrameResult::Added) << bits << runLength;
      EXPECT_EQ(test::fakeEncoder().convertLengths.back(), 18 + 16 * 4 * 3) << bits << runLength;
      EXPECT_EQ(test::fakeEncoder().lumaStarts.back(), std::vector<uint8_t>(8, 100)) << bits << runLength;
    }
  }
  std::vector<uint8_t> cut = targaFrame(16, 4, 32, false, {200, 100, 50});
  // This leaves 254 pixel bytes, so the last group has two, one short of a colour.
  cut.resize(cut.size() - 2);
  EXPECT_EQ(add(cut), FrameResult::DepthFailed);
  EXPECT_TRUE(ui.messages.empty());
}

// Pictures stored top-down (origin bit 0x20 of byte 17) or behind an image ID field reach the
// encoder as the same bottom-up rows as a plain Targa file of the same picture.
TEST_F(AddTargaFrameTest, TopDownPicturesAndImageIdsGiveTheSameRows) {
  const int width = 16, height = 4;
  for (int bits : {24, 32}) {
    const std::vector<uint8_t> plain = targaFrame(width, height, bits, false, {200, 100, 50}, {0, 10, 0}, 1);
    ASSERT_EQ(add(plain), FrameResult::Added);
    const std::vector<uint8_t> expected = test::fakeEncoder().lumaStarts.back();

    std::vector<uint8_t> topDown(plain.begin(), plain.begin() + 18);
    topDown[17] = 0x20;
    const size_t row = static_cast<size_t>(width * bits / 8);
    // Copies the rows last to first, so that with the origin bit set the file shows the same
    // picture. At 24 bits a row is 48 bytes and the first one copied starts at 18 + 3 * 48 = 162.
    for (int r = height - 1; r >= 0; --r)
      topDown.insert(topDown.end(), plain.begin() + 18 + r * row, plain.begin() + 18 + (r + 1) * row);
    ASSERT_EQ(add(topDown), FrameResult::Added);
    EXPECT_EQ(test::fakeEncoder().lumaStarts.back(), expected) << bits;

    std::vector<uint8_t> withId = plain;
    // Byte 0 gives the length of the ID field between header and pixels, so the pixels now start
    // at 23. The encoder must still get 210 bytes, with the field taken out; left in, it would
    // shift each row by five bytes.
    withId[0] = 5;
    withId.insert(withId.begin() + 18, {'s', 'h', 'o', 't', '1'});
    ASSERT_EQ(add(withId), FrameResult::Added);
    EXPECT_EQ(test::fakeEncoder().lumaStarts.back(), expected) << bits;
    EXPECT_EQ(test::fakeEncoder().convertLengths.back(), 18 + width * height * 3);
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AddTargaFrameTest, AMissingFileIsReportedWithTheSystemsReason) {
  EXPECT_EQ(encoder.AddTargaFrame(path("missing.tga")), FrameResult::OpenFailed);
  ASSERT_EQ(ui.messageTexts().size(), 1u);
  EXPECT_EQ(ui.messageTexts()[0], "Couldn't open source file.\nNo such file or directory");
}

TEST_F(AddTargaFrameTest, HeadersPromisingTooMuchOrAnUnknownDepthFailBeforeAllocating) {
  test::fakeEncoder().width = 32;
  test::fakeEncoder().height = 8;
  // SetUp opened its stream before these sizes were set, so a new one is opened for them.
  ASSERT_EQ(encoder.Create(path("out.vbs")), 1);
  struct Case {
    int type, width, height, bits;
    FrameResult result;
  };
  // The result names the step that refuses: run-length types fail in decoding, 32-bit pictures in
  // the depth step, the others before the conversion to YUV. 65535 x 65535 at 24 bits promises
  // 12,884,508,675 bytes, more than 32 bits can count, from a file of 64. The 33 x 8 case is one
  // pixel wider than the stream.
  const Case cases[] = {
      {2, 65535, 65535, 24, FrameResult::YuvFailed},   {10, 65535, 65535, 24, FrameResult::UncompressFailed},
      {2, 65535, 65535, 32, FrameResult::DepthFailed}, {2, 33, 8, 24, FrameResult::YuvFailed},
      {2, 16, 4, 16, FrameResult::YuvFailed},          {10, 16, 4, 8, FrameResult::UncompressFailed},
      {1, 16, 4, 24, FrameResult::YuvFailed},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = header(c.type, c.bits);
    bytes[12] = static_cast<uint8_t>(c.width & 0xFF);
    bytes[13] = static_cast<uint8_t>(c.width >> 8);
    bytes[14] = static_cast<uint8_t>(c.height & 0xFF);
    bytes[15] = static_cast<uint8_t>(c.height >> 8);
    bytes.resize(64, 0x80);
    EXPECT_EQ(add(bytes), c.result) << c.type << " " << c.width << "x" << c.height << " " << c.bits;
  }
  // None of the refused frames may reach the library's conversion.
  EXPECT_EQ(test::fakeEncoder().converts, 0);
  // A frame of the stream's size still goes through.
  EXPECT_EQ(add(targaFrame(32, 8, 24, false, {1, 2, 3})), FrameResult::Added);
}

// A frame that is not a whole picture of the stream's size would be encoded as garbage (another
// frame's rows, the top of the picture at the bottom): each fails with the result of the step that
// cannot do it, before the encoder sees it. A 32-bit file may lack only the last alpha byte.
TEST_F(AddTargaFrameTest, FramesOfAnotherSizeOrWithShortPixelDataFail) {
  test::fakeEncoder().width = 32;
  test::fakeEncoder().height = 16;
  ASSERT_EQ(encoder.Create(path("out.vbs")), 1);
  auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  auto sized = [](int width, int height, int bits, bool runLength) {
    std::vector<uint8_t> bytes = targaFrame(width, height, bits, runLength, {9, 9, 9});
    // Fills the file up to a whole picture of the stream's size, 1536 bytes at 24 bits, so that a
    // check of the amount of data alone would let it pass and only the zero in the header gives it
    // away.
    if (width * height == 0) bytes.resize(18 + 32 * 16 * bits / 8, 9);  // pixels the header does not own
    return bytes;
  };
  const std::vector<uint8_t> whole24 = targaFrame(32, 16, 24, false, {9, 9, 9});
  const std::vector<uint8_t> whole32 = targaFrame(32, 16, 32, false, {9, 9, 9});
  const std::vector<uint8_t> rle24 = targaFrame(32, 16, 24, true, {9, 9, 9});
  const std::vector<uint8_t> rle32 = targaFrame(32, 16, 32, true, {9, 9, 9});
  // The 16x32 picture has the same 512 pixels as the 32x16 stream, so its width and height must be
  // compared, not just its byte count. The 32-bit file one byte short has 2047 pixel bytes, a last
  // group of three, and is accepted; its 24-bit counterpart lacks a colour byte and fails. The
  // run-length cuts keep eight whole packets, a count byte and one pixel each, so the data ends
  // cleanly but too early.
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    FrameResult result;
  } cases[] = {
      {"24-bit, half the pixels", cut(whole24, 18 + 32 * 8 * 3), FrameResult::YuvFailed},
      {"24-bit, one byte short", cut(whole24, whole24.size() - 1), FrameResult::YuvFailed},
      {"24-bit, header only", cut(whole24, 18), FrameResult::YuvFailed},
      {"32-bit, half the pixels", cut(whole32, 18 + 32 * 8 * 4), FrameResult::DepthFailed},
      {"32-bit, last alpha byte missing", cut(whole32, whole32.size() - 1), FrameResult::Added},
      {"run-length 24-bit, no pixel data", cut(rle24, 18), FrameResult::UncompressFailed},
      {"run-length 24-bit, half the packets", cut(rle24, 18 + 8 * 4), FrameResult::UncompressFailed},
      {"run-length 32-bit, half the packets", cut(rle32, 18 + 8 * 5), FrameResult::UncompressFailed},
      {"16x16, 24-bit", sized(16, 16, 24, false), FrameResult::YuvFailed},
      {"16x32, 24-bit", sized(16, 32, 24, false), FrameResult::YuvFailed},
      {"2x2, 24-bit", sized(2, 2, 24, false), FrameResult::YuvFailed},
      {"2x2, 32-bit", sized(2, 2, 32, false), FrameResult::DepthFailed},
      {"2x2, run-length", sized(2, 2, 24, true), FrameResult::UncompressFailed},
      {"width 0", sized(0, 16, 24, false), FrameResult::YuvFailed},
      {"height 0, run-length", sized(32, 0, 24, true), FrameResult::UncompressFailed},
      {"64x32, 24-bit", sized(64, 32, 24, false), FrameResult::YuvFailed},
  };
  for (const auto &c : cases) {
    const int before = test::fakeEncoder().converts;
    EXPECT_EQ(add(c.bytes), c.result) << c.what;
    // The counter runs on through the whole table, so the difference is compared: one conversion
    // for an accepted frame, none for a refused one.
    EXPECT_EQ(test::fakeEncoder().converts - before, c.result == FrameResult::Added ? 1 : 0) << c.what;
  }
  EXPECT_TRUE(ui.messages.empty());
  // Whole frames of the stream's size in every form still go through.
  for (const auto *whole : {&whole24, &whole32, &rle24, &rle32}) EXPECT_EQ(add(*whole), FrameResult::Added);
  EXPECT_EQ(test::fakeEncoder().convertLengths.back(), 18 + 32 * 16 * 3);
}

// Each box gives the library's reason after the fixed text, and the encoder keeps it for the log.
TEST_F(AddTargaFrameTest, LibraryExceptionsGiveTheirResultsAndBoxesWithTheReason) {
  test::fakeEncoder().throwOnConvert = true;
  EXPECT_EQ(add(targaFrame(4, 2, 24, false, {1, 2, 3})), FrameResult::YuvFailed);
  EXPECT_EQ(encoder.lastReason(), "convert");
  test::fakeEncoder().throwOnConvert = false;
  test::fakeEncoder().throwOnAddFrame = 1;
  const std::string full = "pixenc: cannot write the stream file /out/clip.vbs: No space left on device";
  test::fakeEncoder().failureText = full;
  EXPECT_EQ(add(targaFrame(4, 2, 24, false, {1, 2, 3})), FrameResult::AddFailed);
  EXPECT_EQ(encoder.lastReason(), full);
  EXPECT_EQ(ui.messageTexts(),
            (std::vector<std::string>{"Exception Caught: Cannot Convert Targa Buffer To Yuv\nconvert",
                                      "Exception Caught: Failed to add YUV Frame to MPEG stream.\n" + full}));
  test::fakeEncoder().throwOnAddFrame = 0;
  EXPECT_EQ(add(targaFrame(4, 2, 24, false, {1, 2, 3})), FrameResult::Added);
  // A frame that succeeds clears the reason, so an old failure cannot end up in a later log entry.
  EXPECT_EQ(encoder.lastReason(), "");

  const std::string bad = "pixenc: line 10 of the encoder settings (frames per GOP) is 0, expected 1 to 1000";
  test::fakeEncoder().failureText = bad;
  test::fakeEncoder().throwOnCreate = true;
  EXPECT_EQ(encoder.Create(path("x.vbs")), 0);
  EXPECT_EQ(ui.messageTexts().back(), "Exception Caught. MPGStream from Targas failed!\n" + bad);
  EXPECT_EQ(encoder.lastReason(), bad);
  test::fakeEncoder().throwOnClose = true;
  // Close still calls the library after the failed Create, and its own failure replaces the box
  // text but carries the same reason.
  EXPECT_EQ(encoder.Close(), 0);
  EXPECT_EQ(ui.messageTexts().back(),
            "Exception Caught. Failed to close MPEG Stream created from Targas!\n" + bad);

  EXPECT_EQ(encoder.AddTargaFrame(path("missing.tga")), FrameResult::OpenFailed);
  // For a file that cannot be opened the kept reason includes the path, while the box gives the
  // system's text without it.
  EXPECT_EQ(encoder.lastReason(), path("missing.tga") + ": No such file or directory");
}

// The detail gets a CR LF of its own. Without one, as in the texts checked earlier, no empty line
// is left in its place.
TEST(FrameFailureTest, ADetailComesOnItsOwnLineBeforeStopping) {
  EXPECT_EQ(
      frameFailureText(5, 12, "pixenc: cannot write the stream file s.vbs: No space left on device"),
      "Addition of frame 12 to stream failed: Failed to add YUV Frame to MPEG stream.\r\npixenc: cannot "
      "write the stream file s.vbs: No space left on device\r\nStopping Process.\r\n");
}

}  // namespace
}  // namespace plexwright
