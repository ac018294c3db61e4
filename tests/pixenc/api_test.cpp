// The C entry points as the program calls them: the order of calls, and every failure thrown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "pixenc.h"
#include "pixenc_test_support.h"

namespace {

using pixtest::Rgb;

// Neutral grey frames are enough here, since these tests look at calls and failures and not at
// decoded pictures.
std::vector<uint8_t> grey(int w, int h) {
  return pixtest::targaBuffer(w, h, [](int, int) { return Rgb{128, 128, 128}; });
}

// The what() of what the call throws, or "" when it does not throw.
template <typename Call>
std::string thrownBy(Call call) {
  // Only PixencError is caught, so an exception of another type leaves the helper and fails the
  // test instead of passing for a message. The empty string stands for success, so a test can
  // compare with "" to prove that a call went through.
  try {
    call();
  } catch (const PixencError &e) {
    return e.what();
  }
  return "";
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(PixencApi, MissingSettingsFileThrows) {
  // The root starts as an empty directory and no settings are written into it, so the lookup of
  // Pixenc.ini through PLEXWRIGHT_ROOT has nothing to find.
  pixtest::TestRoot root;
  std::string out = root.path("clip.vbs");
  std::string failure = thrownBy([&] { MPGStreamCreate(MPG_PARMS{}, out.c_str()); });
  EXPECT_TRUE(contains(failure, "cannot open the encoder settings " + root.path("Pixenc.ini"))) << failure;
  // A failed create must leave no empty clip behind. The null pointers in the next check show that
  // the size query can also serve purely to ask whether a stream is open.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(MPGStreamFrameSize(nullptr, nullptr));
}

TEST(PixencApi, BadSizesThrow) {
  struct Case {
    const char *width, *height, *message;
  } cases[] = {
      {"0", "1080", "(width) is 0"},
      {"1920", "15", "(height) is 15"},
      {"1919", "1080", "is not even"},
      {"2048", "1080", "no MPEG-2 Main profile level holds 2048x1080"},
      {"1920", "1200", "no MPEG-2 Main profile level holds 1920x1200"},
  };
  for (const Case &c : cases) {
    // Each case gets a new root. The one before is destroyed at the end of its pass, which puts
    // PLEXWRIGHT_ROOT back before the constructor empties the same directory again.
    pixtest::TestRoot root;
    auto settings = pixtest::settings1080i();
    // The keys count the lines of the settings file from zero: 14 holds the width and 15 the
    // height. The other lines stay a working 1080i setup, which leaves the size as the reason to
    // fail.
    settings[14] = c.width;
    settings[15] = c.height;
    root.writeSettings(settings);
    std::string out = root.path("clip.vbs");
    std::string failure = thrownBy([&] { MPGStreamCreate(MPG_PARMS{}, out.c_str()); });
    EXPECT_TRUE(contains(failure, c.message)) << c.width << "x" << c.height << ": " << failure;
    EXPECT_FALSE(MPGStreamFrameSize(nullptr, nullptr));
  }
}

// 30,000,000 bits a second at 30000/1001 pictures a second come to 1,001,000 bits a picture, about
// 61 times the 16384 bits set here. The picture size is valid, so the refusal comes from the
// encoder, whose own reason ends the message.
TEST(PixencApi, ABufferTooSmallForTheBitRateThrows) {
  pixtest::TestRoot root;
  auto settings = pixtest::settings1080i();
  settings[19] = "1";  // 16384 bits: less than one picture's share of 30 Mbit/s
  root.writeSettings(settings);
  std::string out = root.path("clip.vbs");
  EXPECT_EQ(thrownBy([&] { MPGStreamCreate(MPG_PARMS{}, out.c_str()); }),
            "pixenc: the MPEG-2 encoder does not take these settings: Invalid argument");
  EXPECT_FALSE(MPGStreamFrameSize(nullptr, nullptr));
}

TEST(PixencApi, UnwritableStreamFileThrows) {
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings576i());
  // The settings load, and the failure comes from the parent directory that does not exist.
  std::string out = root.path("no-such-dir/clip.vbs");
  EXPECT_TRUE(contains(thrownBy([&] { MPGStreamCreate(MPG_PARMS{}, out.c_str()); }),
                       "cannot write the stream file " + out));
  EXPECT_TRUE(contains(thrownBy([&] { MPGStreamCreate(MPG_PARMS{}, nullptr); }), "no stream file name"));
}

TEST(PixencApi, CallsWithoutAStreamThrow) {
  std::vector<uint8_t> plane(16, 0);
  uint8_t *planes[3] = {plane.data(), plane.data(), plane.data()};
  EXPECT_TRUE(MPGStreamIsReady());  // never waits for a stream that is not there
  EXPECT_EQ(thrownBy([&] { MPGStreamAddFrame(planes); }), "pixenc: no stream is open");
  EXPECT_EQ(thrownBy([] { MPGStreamClose(); }), "pixenc: no stream is open");
  EXPECT_EQ(thrownBy([&] { MPGStreamAddPicture(plane.data(), 16); }), "pixenc: no stream is open");
}

TEST(PixencApi, BadConversionArgumentsThrow) {
  std::vector<uint8_t> buffer(36, 0), plane(36, 0);
  uint8_t *planes[3] = {plane.data(), plane.data(), plane.data()};
  // One missing plane among the three is enough for the call to be refused.
  uint8_t *noPlane[3] = {plane.data(), nullptr, plane.data()};
  const std::string noBuffer = "pixenc: no Targa buffer or planes given";
  EXPECT_EQ(thrownBy([&] { ConvertTgaBufferToYuv(nullptr, planes, 36); }), noBuffer);
  EXPECT_EQ(thrownBy([&] { ConvertTgaBufferToYuv(buffer.data(), nullptr, 36); }), noBuffer);
  EXPECT_EQ(thrownBy([&] { ConvertTgaBufferToYuv(buffer.data(), noPlane, 36); }), noBuffer);
  EXPECT_EQ(thrownBy([&] { ConvertTgaBufferToYuv(buffer.data(), planes, -1); }),
            "pixenc: negative Targa buffer length");
  EXPECT_EQ(thrownBy([&] { ConvertTgaBufferToYuv(buffer.data(), planes, 0); }), "");
}

TEST(PixencApi, FrameSizeOfTheOpenStream) {
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings576i());
  std::string out = root.path("clip.vbs");
  MPGStreamCreate(MPG_PARMS{}, out.c_str());
  int32_t w = 0, h = 0;
  EXPECT_TRUE(MPGStreamFrameSize(&w, &h));
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 576);
  // The refused calls below must leave the stream open: the close after them is not wrapped in
  // thrownBy, so an exception there would fail the test.
  uint8_t *noPlanes[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(thrownBy([&] { MPGStreamAddFrame(noPlanes); }), "pixenc: no planes given");
  EXPECT_EQ(thrownBy([&] { MPGStreamAddFrame(nullptr); }), "pixenc: no planes given");
  std::vector<uint8_t> row(720 * 3);
  EXPECT_EQ(thrownBy([] { MPGStreamAddPicture(nullptr, 2160); }), "pixenc: no pixels given");
  // A row of 720 pixels takes 720 * 3 = 2160 bytes. A negative stride is legal for bottom-up rows,
  // so its size is what counts, and 2159 is one byte short.
  EXPECT_EQ(thrownBy([&] { MPGStreamAddPicture(row.data(), -2159); }),
            "pixenc: rows of -2159 bytes cannot hold the picture's width");
  MPGStreamClose();
  EXPECT_FALSE(MPGStreamFrameSize(&w, &h));
}

TEST(PixencApi, CreateAbandonsAStreamLeftOpen) {
  // A cancelled run leaves its stream unclosed; the next Create starts afresh.
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings576i());
  std::string first = root.path("first.vbs"), second = root.path("second.vbs");
  MPGStreamCreate(MPG_PARMS{}, first.c_str());
  pixtest::addTargaFrame(grey(720, 576));
  pixtest::encodeTargas(second, {grey(720, 576), grey(720, 576)});
  auto bytes = pixtest::readBytes(second);
  ASSERT_GE(bytes.size(), 4u);
  // 00 00 01 B7 is the MPEG sequence end code, which shows that the second stream was completed.
  // The size check before it keeps end() - 4 inside the buffer.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 1, 0xB7}));
  // encodeTargas has already closed the second stream, so this proves that the first is not still
  // waiting behind it.
  EXPECT_EQ(thrownBy([] { MPGStreamClose(); }), "pixenc: no stream is open");
}

TEST(PixencApi, AWriteFailureThrowsAtClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings576i());
  MPGStreamCreate(MPG_PARMS{}, "/dev/full");
  std::string failure;
  // /dev/full opens normally and then fails writes for lack of space. Buffering can hold the error
  // back, so it may show at a later frame or not before the close, which is tried only when 40
  // frames went through.
  for (int i = 0; i < 40 && failure.empty(); ++i)
    failure = thrownBy([] { pixtest::addTargaFrame(grey(720, 576)); });
  if (failure.empty()) failure = thrownBy([] { MPGStreamClose(); });
  // The system's reason comes with the file's name.
  EXPECT_TRUE(contains(failure, "pixenc: cannot write the stream file /dev/full: No space left on device") ||
              contains(failure, "pixenc: cannot complete the stream file /dev/full: No space left on device"))
      << failure;
  // The stream is gone either way.
  thrownBy([] { MPGStreamClose(); });
  // Whether the close just before throws depends on which call failed first, so its result is
  // dropped. What matters is that no stream is left.
  EXPECT_FALSE(MPGStreamFrameSize(nullptr, nullptr));
}

}  // namespace
