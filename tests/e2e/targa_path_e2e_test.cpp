// The Targa path end to end with the real encoder, through plexwright-cli and the scripted Ui:
// every Targa Element encoded with its own settings and pictures that match their sources, frames
// that do not belong to their sequence refused, the settings file in either line ending, and the
// level and colour description a decoder expects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generate/generate_transport.h"
#include "generate_test_support.h"
#include "platform/scripted_ui.h"
#include "test_command.h"

namespace plexwright {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";

bool haveTools() {
  return plextest::haveTool("ffprobe") && plextest::haveTool("ffmpeg");
}

// A picture as RGB bytes, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Smooth gradients with a soft ripple, different for every seed: detail enough that a picture of
// the wrong size, shifted rows or swapped colours give a poor match.
Picture testPicture(int width, int height, int seed) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double ripple = 24.0 * std::sin((x + 3 * y + 40 * seed) * 0.02);
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      uint8_t *at = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      at[0] = static_cast<uint8_t>(std::lround(40 + 170 * fx + ripple));
      at[1] = static_cast<uint8_t>(std::lround(40 + 170 * fy - ripple));
      at[2] = static_cast<uint8_t>(std::lround(60 + 120 * (seed % 2 ? 1 - fx : fy) + ripple / 2));
    }
  }
  return p;
}

// An uncompressed Targa of the picture, rows bottom-up as Targa stores them.
std::vector<uint8_t> targaOf(const Picture &p, int bits = 24) {
  std::vector<uint8_t> bytes = test::targaFrame(p.width, p.height, bits, false, {0, 0, 0});
  bytes.resize(18);
  for (int row = p.height - 1; row >= 0; --row) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t *rgb = &p.rgb[(static_cast<size_t>(row) * p.width + x) * 3];
      bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
      if (bits == 32) bytes.push_back(255);
    }
  }
  return bytes;
}

// Frames f00001.tga ... of one picture in `folder`; returns the first file's path.
std::string writeSequence(const fs::path &folder, const Picture &picture, int count) {
  fs::create_directories(folder);
  const std::vector<uint8_t> bytes = targaOf(picture);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.tga", i);
    test::writeBytes(folder / name, bytes);
  }
  return (folder / "f00001.tga").string();
}

// The decoded picture `index` of video stream `stream` as RGB bytes.
std::string decodedPicture(const std::string &path, int stream, int index) {
  return plextest::runCommand("ffmpeg -v error -i " + path + " -map 0:v:" + std::to_string(stream) +
                              " -vf select='eq(n\\," + std::to_string(index) +
                              ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null")
      .output;
}

// Peak signal to noise ratio in dB of a decoded picture against its source; 0 when the sizes differ.
double psnr(const std::string &decoded, const Picture &source) {
  if (decoded.size() != source.rgb.size()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const double d = static_cast<double>(static_cast<uint8_t>(decoded[i])) - source.rgb[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(decoded.size());
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The streams' fields, one line each in stream order, without the program's copy of them.
std::string probe(const std::string &path, const std::string &entries) {
  return plextest::runCommand("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + path +
                              " | sed 's/,*$//; s#30000/1001#29.97#' | grep -v '^$' | awk '!seen[$0]++'")
      .output;
}

class TargaPathEndToEnd : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::copy_file(fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini", dir / "Pixenc.ini");
    fs::create_directories(dir / "out");
  }
  std::string out() const { return (dir / "out" / "clip.mpg").string(); }
  std::string logText() const { return test::readText(dir / "out" / "clipPW.log"); }
  plextest::CommandResult cli(const std::string &arguments) const {
    return plextest::runCommand(kCli + " generate -o " + out() + " " + arguments + " 2>&1");
  }
};

// A 720x480 and a 1920x1080 Targa Element in one project, in either order: each is encoded at its
// own size, format and bit rate, and its pictures decode to its source.
TEST_F(TargaPathEndToEnd, TwoSizesInOneProjectEachDecodeToTheirSources) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  const Picture sd = testPicture(720, 480, 1);
  const Picture hd = testPicture(1920, 1080, 2);
  const std::string sdElement = writeSequence(dir / "sd", sd, 30) + " frames=30 format=26 bitrate=10000000";
  const std::string hdElement = writeSequence(dir / "hd", hd, 30) + " frames=30 format=4 bitrate=20000000";
  const struct {
    std::string elements;
    const Picture *first;
    const Picture *second;
    std::string sizes;
  } orders[] = {
      {sdElement + " " + hdElement, &sd, &hd, "720,480,29.97,10000000\n1920,1080,29.97,20000000\n"},
      {hdElement + " " + sdElement, &hd, &sd, "1920,1080,29.97,20000000\n720,480,29.97,10000000\n"}};
  for (const auto &order : orders) {
    auto run = cli(order.elements);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(probe(out() + " -select_streams v", "stream=width,height,r_frame_rate,bit_rate"), order.sizes);
    const double first = psnr(decodedPicture(out(), 0, 10), *order.first);
    const double second = psnr(decodedPicture(out(), 1, 10), *order.second);
    EXPECT_GT(first, 30.0) << order.elements;
    EXPECT_GT(second, 30.0) << order.elements;
    std::printf("PSNR %.1f dB and %.1f dB for %dx%d and %dx%d\n", first, second, order.first->width,
                order.first->height, order.second->width, order.second->height);
  }
}

// A Pixenc.ini saved with LF line endings takes the run's size, frame count and bit rate like the
// shipped CR LF file, and keeps its LF endings.
TEST_F(TargaPathEndToEnd, AnLfSettingsFileIsEditedLikeACrLfOne) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  std::string lf;
  for (char c : test::readText(dir / "Pixenc.ini"))
    if (c != '\r') lf += c;
  test::writeText(dir / "Pixenc.ini", lf);
  const Picture picture = testPicture(720, 480, 3);
  auto run = cli(writeSequence(dir / "frames", picture, 45) + " frames=45 format=26 bitrate=12000000");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(probe(out() + " -select_streams v", "stream=width,height,r_frame_rate,bit_rate"),
            "720,480,29.97,12000000\n");
  EXPECT_GT(psnr(decodedPicture(out(), 0, 20), picture), 30.0);
  const std::string copy = test::readText(dir / "out" / "Pixenc.ini");
  EXPECT_EQ(copy.find('\r'), std::string::npos);
  std::vector<std::string> lines;
  for (size_t at = 0; at < copy.size();) {
    const size_t end = std::min(copy.find('\n', at), copy.size());
    lines.push_back(copy.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 78u);
  EXPECT_EQ(lines[7].substr(0, 8), "0000045 ");
  EXPECT_EQ(lines[14].substr(0, 4), "720 ");
  EXPECT_EQ(lines[15].substr(0, 4), "480 ");
  EXPECT_EQ(lines[18].substr(0, 9), "12000000 ");
}

// A folder whose name contains ".tga" holds no frame number: the sequence is numbered by its file
// names alone, and a file that only matches by the folder's name is never taken.
TEST_F(TargaPathEndToEnd, AFolderNamedLikeATargaFileIsNotPartOfTheNumbering) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  const Picture picture = testPicture(720, 480, 4);
  const std::string first = writeSequence(dir / "clips.tga.d", picture, 30);
  test::writeBytes(dir / "clips0.tga", targaOf(testPicture(720, 480, 5)));
  auto run = cli(first + " frames=30 format=26 bitrate=10000000");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("File Not Found"), std::string::npos) << run.output;
  EXPECT_EQ(probe(out() + " -select_streams v -count_frames", "stream=nb_read_frames"), "30\n");
  EXPECT_GT(psnr(decodedPicture(out(), 0, 15), picture), 30.0);
}

// Format 0 ("Please Choose One", the default for sizes without a standard format) would play 1 frame
// a second: refused before anything is written, with the formats for the image size.
TEST_F(TargaPathEndToEnd, FormatZeroIsRefusedWithTheFormatsForTheImageSize) {
  const std::string sd = writeSequence(dir / "sd", testPicture(720, 480, 1), 30);
  const std::string odd = writeSequence(dir / "odd", testPicture(64, 48, 1), 30);
  const struct {
    std::string arguments, says;
  } cases[] = {
      {sd + " format=0",
       "format 0 gives no frame rate; give format= one of the formats for 720x480:\n"
       "  23  480p 16:9 @ 59.94fps\n  24  480p 4:3 @ 59.94fps\n  25  480i 16:9 @ 29.97fps\n"
       "  26  480i 4:3 @ 29.97fps\n"},
      {odd,
       "format 0 gives no frame rate; give format= one of the formats for 64x48:\n  1   1080p 16:9 @ "
       "24fps\n"},
  };
  for (const auto &c : cases) {
    auto run = cli(c.arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out()));
  }
  EXPECT_NE(cli(odd).output.find("  26  480i 4:3 @ 29.97fps\n"), std::string::npos);
}

// Standard definition at a rate Main level holds is declared Main level, its buffer within Main
// level's, and every SD stream is described as BT.601 (by the frame rate) although the shipped
// settings say BT.709.
TEST_F(TargaPathEndToEnd, StandardDefinitionIsMainLevelWithBt601Colour) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  const struct {
    int width, height, format;
    std::string expected;
  } cases[] = {
      {720, 480, 26, "Main,8,smpte170m,smpte170m,smpte170m,29.97\n"},
      // 480p at 59.94 carries twice the samples Main level holds: High-1440, still BT.601.
      {720, 480, 24, "Main,6,smpte170m,smpte170m,smpte170m,60000/1001\n"},
      {720, 576, 22, "Main,8,bt470bg,bt470bg,bt470bg,25/1\n"},
  };
  for (const auto &c : cases) {
    const Picture picture = testPicture(c.width, c.height, 6);
    auto run = cli(writeSequence(dir / ("f" + std::to_string(c.format)), picture, 30) +
                   " frames=30 bitrate=12000000 format=" + std::to_string(c.format));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(probe(out() + " -select_streams v",
                    "stream=profile,level,color_space,color_primaries,color_transfer,r_frame_rate"),
              c.expected);
    EXPECT_GT(psnr(decodedPicture(out(), 0, 15), picture), 30.0) << c.format;
    EXPECT_EQ(plextest::runCommand("ffmpeg -v error -i " + out() + " -f null - 2>&1").output, "");
  }
}

// A bad value in Pixenc.ini stops the run with the encoder library's reason, on the terminal and in
// the log the status sends the user to.
TEST_F(TargaPathEndToEnd, ABadSettingsValueIsShownAndLoggedWithItsReason) {
  std::string text = test::readText(dir / "Pixenc.ini");
  const size_t line10 = [&] {
    size_t at = 0;
    for (int i = 0; i < 10; ++i) at = text.find("\r\n", at) + 2;
    return at;
  }();
  text.replace(line10, 2, "0 ");  // frames per GOP: 15 becomes 0
  test::writeText(dir / "Pixenc.ini", text);
  auto run = cli(writeSequence(dir / "frames", testPicture(720, 480, 1), 30) + " format=26 bitrate=10000000");
  const std::string reason =
      "pixenc: line 10 of the encoder settings (frames per GOP) is 0, expected 1 to 1000";
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Exception Caught. MPGStream from Targas failed!\n" + reason), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("See Log File"), std::string::npos) << run.output;
  EXPECT_NE(logText().find("Could not generate Empty MPEG Stream.\r\n" + reason + "\r\n"), std::string::npos)
      << logText();
}

// A frame of another size, or one whose pixels stop short, in the middle of a 720x480 sequence ends
// the run at that frame with its result, in the messages and in the log.
TEST_F(TargaPathEndToEnd, AFrameThatDoesNotFitItsSequenceFailsTheRun) {
  const Picture picture = testPicture(720, 480, 1);
  const std::string first = writeSequence(dir / "frames", picture, 30);
  const fs::path fifth = dir / "frames" / "f00005.tga";
  const std::vector<uint8_t> whole = targaOf(picture);
  auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  std::vector<uint8_t> runLength = test::targaFrame(720, 480, 24, true, {10, 200, 10});
  std::vector<uint8_t> noWidth = whole;
  noWidth[12] = noWidth[13] = 0;
  const std::string yuv = "Failed to convert targa buffer to YUV";
  const std::string uncompress = "Failed to uncompress source file";
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    std::string reason;
  } cases[] = {
      {"640x480", targaOf(testPicture(640, 480, 1)), yuv},
      {"480x720", targaOf(testPicture(480, 720, 1)), yuv},
      {"2x2", targaOf(testPicture(2, 2, 1)), yuv},
      {"1920x1080", targaOf(testPicture(1920, 1080, 1)), yuv},
      {"half the pixels", cut(whole, whole.size() / 2), yuv},
      {"width 0", noWidth, yuv},
      {"run-length, no pixel data", cut(runLength, 18), uncompress},
      {"run-length, half the packets", cut(runLength, runLength.size() / 2), uncompress},
  };
  for (const auto &c : cases) {
    test::writeBytes(fifth, c.bytes);
    fs::remove(dir / "out" / "clipPW.log");
    auto run = cli(first + " frames=30 format=26 bitrate=10000000");
    const std::string text = "Addition of frame 5 to stream failed: " + c.reason + ".";
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(text), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_NE(logText().find(text), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace plexwright
