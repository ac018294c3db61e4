// Generate Transport end to end with the real encoder: 1920x1080 Targa framesets of every form the
// program reads (24 and 32 bits, uncompressed and run-length) with AC-3 and MPEG audio, through the
// scripted Ui and through plexwright-cli, checked by ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
using test::Rgb;

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr Rgb kRed{220, 20, 20};
constexpr Rgb kGreen{20, 220, 20};
constexpr Rgb kBlue{20, 20, 220};
constexpr Rgb kWhite{235, 235, 235};
constexpr int kBand = 120;  // rows of white at the top of every picture

bool haveTools() {
  return plextest::haveTool("ffprobe") && plextest::haveTool("ffmpeg");
}

// Frame i of a frameset: 12 red, 12 green, then blue; the first four of each colour take each of
// the four forms, the rest are run-length 24-bit (small files). The colours change early because the
// stream starts with the decoder's buffer full and ends a second early, so the last pictures of a
// short clip never play.
constexpr int kColourRun = 12;
Rgb colourOf(int frame) {
  return frame <= kColourRun ? kRed : (frame <= 2 * kColourRun ? kGreen : kBlue);
}

void writeFrameset(const fs::path &dir, int count) {
  fs::create_directories(dir);
  for (int i = 1; i <= count; ++i) {
    const int inThird = (i - 1) % kColourRun + (i > 3 * kColourRun ? 4 : 0);
    const int bits = inThird == 1 || inThird == 3 ? 32 : 24;
    const bool runLength = !(inThird == 0 || inThird == 1);
    char name[32];
    std::snprintf(name, sizeof name, "frame%05d.tga", i);
    test::writeBytes(dir / name,
                     test::targaFrame(kWidth, kHeight, bits, runLength, colourOf(i), kWhite, kBand));
  }
}

// The streams' fields, one line each, without the program's copy of them.
std::string probe(const std::string &path, const std::string &entries) {
  return plextest::runCommand("ffprobe -v error -count_frames -show_entries " + entries + " -of csv=p=0 " +
                              path + " | sed 's/,*$//' | grep -v '^$' | sort -u")
      .output;
}

int videoFrames(const std::string &path) {
  return std::atoi(plextest::runCommand("ffprobe -v error -select_streams v -count_frames -show_entries "
                                        "stream=nb_read_frames -of csv=p=0 " +
                                        path + " | head -1")
                       .output.c_str());
}

// One decoded picture as RGB bytes.
std::string pictureAt(const std::string &path, int index) {
  return plextest::runCommand("ffmpeg -v error -i " + path + " -map 0:v -vf select='eq(n\\," +
                              std::to_string(index) +
                              ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null")
      .output;
}

void expectColour(const std::string &picture, int x, int y, Rgb colour, const std::string &what) {
  ASSERT_EQ(picture.size(), static_cast<size_t>(kWidth * kHeight * 3)) << what;
  const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
  const int got[3] = {static_cast<uint8_t>(picture[at]), static_cast<uint8_t>(picture[at + 1]),
                      static_cast<uint8_t>(picture[at + 2])};
  const int want[3] = {colour.r, colour.g, colour.b};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 24) << what << " channel " << c;
}

// The stream holds interlaced 1080 pictures at the rate, in their colours, the right way up; the
// video and audio decode clean; both audio streams are there.
void checkStream(const std::string &out, const std::string &rate) {
  EXPECT_EQ(plextest::runCommand("ffmpeg -v error -i " + out + " -f null - 2>&1").output, "");
  const std::string video =
      probe(out + " -select_streams v", "stream=codec_name,width,height,field_order,r_frame_rate");
  EXPECT_EQ(video, "mpeg2video,1920,1080,tt," + rate + "\n");
  const std::string audio = probe(out + " -select_streams a", "stream=codec_name");
  EXPECT_EQ(audio, "ac3\nmp2\n");
  const int frames = videoFrames(out);
  ASSERT_GT(frames, 2 * kColourRun + 2);
  const struct {
    int index;
    Rgb colour;
  } samples[] = {{1, kRed}, {kColourRun + 6, kGreen}, {frames - 1, kBlue}};
  for (const auto &s : samples) {
    const std::string picture = pictureAt(out, s.index);
    expectColour(picture, kWidth / 2, kHeight * 3 / 4, s.colour, "picture " + std::to_string(s.index));
    expectColour(picture, kWidth / 2, kBand / 2, kWhite, "top of picture " + std::to_string(s.index));
  }
}

class GenerateEndToEnd : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::copy_file(fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini", dir / "Pixenc.ini");
    fs::copy_file(test::fixture("audio_48k.mp2"), dir / "audio.mpa");
    fs::create_directories(dir / "out");
  }
  std::string out() const { return (dir / "out" / "clip.mpg").string(); }
};

TEST_F(GenerateEndToEnd, ScriptedRunEncodesEveryTargaFormIntoAStreamFfmpegPlays) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  writeFrameset(dir / "frames", 90);
  ProjectTree tree;
  ProjectState state;
  state.terminationOn = true;
  tree.setRoot(out());
  test::ProjectBuilder(tree, state, path("Pixenc.ini"))
      .targa((dir / "frames" / "frame00001.tga").string(),
             [](TargaInfoValues &v) {
               v.frameCount = 90;
               v.bitRate = 15000000;
             })
      .stream(test::fixture("audio_48k.ac3").string())
      .stream(path("audio.mpa"))
      .program();
  ScriptedUi ui;
  AppSettings settings;
  bool verbose = true;  // the multiplexer's warnings reach the log
  GenerateContext context{
      ui, tree, state, settings, verbose, pixencLibrary(), path("Pixenc.ini"), dir.string() + "/"};
  const GenerateResult result = GenerateTransport(context);
  ASSERT_EQ(result.outcome, GenerateOutcome::Complete) << test::readText(dir / "out" / "clipPW.log");
  EXPECT_EQ(result.terminate, 1);
  EXPECT_TRUE(ui.unscripted.empty());
  const std::string log = test::readText(dir / "out" / "clipPW.log");
  // The encoder's vbv_delay values match the multiplex: no warning 26, nor any other.
  EXPECT_EQ(log.find("Mux Warning"), std::string::npos) << log;
  EXPECT_NE(log.find("Termination = 1"), std::string::npos);
  // 90 frames are 3 s; termination ends the stream a second earlier.
  EXPECT_NE(log.find("Duration (hh:mm:ss.ff) = 00:00:02.00"), std::string::npos) << log;
  checkStream(out(), "30/1");
}

TEST_F(GenerateEndToEnd, CliRunsAreCompleteAndByteIdentical) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  writeFrameset(dir / "frames", 90);
  const std::string first = (dir / "frames" / "frame00001.tga").string();
  const std::string command = "cd " + dir.string() + " && " + kCli + " generate -o " + out() +
                              " --terminate " + first + " frames=90 format=4 bitrate=12000000 " +
                              test::fixture("audio_48k.ac3").string() + " " + path("audio.mpa");
  auto run = plextest::runCommand(command + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Stream " + out() + " Complete"), std::string::npos) << run.output;
  const std::string firstBytes = test::readText(out());
  checkStream(out(), "30000/1001");

  auto again = plextest::runCommand(command + " 2>&1");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(test::readText(out()) == firstBytes);
  EXPECT_TRUE(fs::exists(dir / "out" / "Pixenc.ini"));
}

// Without termination the stream ends with its inputs: every picture asked for and the whole of
// the audio are carried, and ffmpeg decodes it without a word.
TEST_F(GenerateEndToEnd, CliRunWithoutTerminationCarriesEveryPicture) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  writeFrameset(dir / "frames", 60);
  auto run = plextest::runCommand(
      kCli + " generate -o " + out() + " " + (dir / "frames" / "frame00001.tga").string() +
      " frames=60 format=3 bitrate=15000000 " + test::fixture("audio_48k.ac3").string() + " " +
      path("audio.mpa") + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(videoFrames(out()), 60);
  EXPECT_EQ(plextest::runCommand("ffmpeg -v error -i " + out() + " -f null - 2>&1").output, "");
  EXPECT_NE(test::readText(dir / "out" / "clipPW.log").find("Termination = 0"), std::string::npos);
}

// A run whose output is one of its inputs is refused with that input untouched. The files lie in a
// folder of their own: the system root's settings file is an input too.
TEST_F(GenerateEndToEnd, CliRefusesToWriteOverAnInput) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  fs::create_directories(dir / "in");
  const std::string video = path("in/video.vbs");
  const std::string audio = path("in/in.ac3");
  const std::string stream = path("in/in.mpg");
  fs::copy_file(test::fixture("video/video_480i_cbr.m2v"), video);
  fs::copy_file(test::fixture("audio_48k.ac3"), audio);
  auto made = plextest::runCommand(kCli + " generate -o " + stream + " " + video + " " + audio + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const struct {
    std::string arguments, input;
  } cases[] = {{"-o " + audio + " " + video + " " + audio, audio},
               {"-o " + video + " " + video + " " + audio, video},
               {"-o " + stream + " " + stream + " audio-out=" + path("in/in.mpa"), stream},
               {"-o " + path("Pixenc.ini") + " " + video, path("Pixenc.ini")}};
  for (const auto &c : cases) {
    const std::string before = test::readText(c.input);
    auto run = plextest::runCommand(kCli + " generate " + c.arguments + " 2>&1");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("would write over it"), std::string::npos) << run.output;
    EXPECT_TRUE(test::readText(c.input) == before) << c.arguments;
  }
  // A stream in the system root is made, but its settings copy never replaces the root's own file.
  const std::string settings = test::readText(dir / "Pixenc.ini");
  auto inRoot = plextest::runCommand(kCli + " generate -o " + path("show.mpg") + " " + video + " 2>&1");
  EXPECT_EQ(inRoot.status, 0) << inRoot.output;
  EXPECT_TRUE(test::readText(dir / "Pixenc.ini") == settings);
  EXPECT_NE(test::readText(dir / "showPW.log")
                .find("Encoder settings copy " + path("Pixenc.ini") +
                      " not written: it is the system root's own settings file.\r\n\r\n"),
            std::string::npos);
}

// A run whose output folder is missing or no folder, or whose output is a folder, is refused before
// anything is encoded, the folder named, and no file goes to the system root instead.
TEST_F(GenerateEndToEnd, CliRefusesAMissingOutputFolderBeforeEncoding) {
  fs::copy_file(test::fixture("video/video_480i_cbr.m2v"), dir / "video.vbs");
  fs::create_directories(dir / "root");
  test::writeText(dir / "plain", "a file, not a folder");
  fs::create_directories(dir / "folder.mpg");
  const struct {
    std::string output, says;
  } cases[] = {{path("none/x.mpg"), "the output folder " + path("none/") + " does not exist"},
               {path("plain/x.mpg"), "the output folder " + path("plain/") + " is not a folder"},
               {path("folder.mpg/"), "the output " + path("folder.mpg/") + " is a folder"},
               {path("folder.mpg"), "the output " + path("folder.mpg") + " is a folder"}};
  for (const auto &c : cases) {
    auto run = plextest::runCommand("PLEXWRIGHT_ROOT=" + path("root") + " " + kCli + " generate -o " +
                                    c.output + " " + path("video.vbs") + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(dir / "root")) << c.output;
  }
  // A stream or log already there that this user may not write (root may write any file).
  if (::geteuid() == 0) return;
  for (const char *name : {"locked.mpg", "lockedPW.log"}) {
    test::writeText(dir / name, "kept");
    fs::permissions(dir / name, fs::perms::owner_read);
  }
  auto run = plextest::runCommand(kCli + " generate -o " + path("locked.mpg") + " " + path("video.vbs") + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("the output " + path("locked.mpg") + " cannot be written"), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(dir / "locked.vbs"));
  EXPECT_EQ(test::readText(dir / "lockedPW.log"), "kept");
}

// Targa files as ffmpeg writes them, with the TGA 2.0 footer after the pixels and stored top-down,
// 32-bit uncompressed and 24-bit run-length: each gives its colour the right way up.
TEST_F(GenerateEndToEnd, CliEncodesTargaFilesAsFfmpegWritesThem) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  const char *forms[] = {"-pix_fmt bgra -rle 0", "-pix_fmt bgr24 -rle 1"};
  for (const char *form : forms) {
    const std::string picture = path("still.tga");
    auto made = plextest::runCommand(
        "ffmpeg -v error -y -f lavfi -i color=c=0xDC1414:size=1920x1080,drawbox=x=0:y=0:w=1920:h=" +
        std::to_string(kBand) + ":color=0xEBEBEB:t=fill -frames:v 1 " + form + " " + picture + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string bytes = test::readText(picture);
    ASSERT_EQ(bytes.substr(bytes.size() - 18), std::string("TRUEVISION-XFILE.\0", 18)) << form;
    auto run = plextest::runCommand(kCli + " generate -o " + out() + " " + picture +
                                    " single frames=30 format=3 2>&1");
    ASSERT_EQ(run.status, 0) << form << "\n" << run.output;
    EXPECT_EQ(videoFrames(out()), 30) << form;
    const std::string decoded = pictureAt(out(), 10);
    expectColour(decoded, kWidth / 2, kHeight * 3 / 4, kRed, form);
    expectColour(decoded, kWidth / 2, kBand / 2, kWhite, std::string("top of ") + form);
  }
}

TEST_F(GenerateEndToEnd, CliImportsATransportStreamByPid) {
  if (!haveTools()) GTEST_SKIP() << "ffprobe or ffmpeg not installed";
  fs::copy_file(test::fixture("video/video_480i_cbr.m2v"), dir / "video.vbs");
  const std::string first = path("out/first.mpg");
  auto made = plextest::runCommand(kCli + " generate -o " + first + " " + path("video.vbs") + " " +
                                   test::fixture("audio_48k.ac3").string() + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  auto run = plextest::runCommand(kCli + " generate -o " + out() + " " + first + " video=33 audio=36 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir / "out" / "first.vbs"));
  EXPECT_TRUE(fs::exists(dir / "out" / "first.ac3"));
  EXPECT_EQ(probe(out(), "stream=codec_name,id"), "ac3,0x24\nmpeg2video,0x21\n");

  // MPEG audio extracted under the default ".ac3" name is no AC-3 Element: the run must not pass for
  // whole without it. Named ".mpa" it is imported.
  const std::string second = path("out/second.mpg");
  made = plextest::runCommand(kCli + " generate -o " + second + " " + path("video.vbs") + " " +
                              path("audio.mpa") + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  run = plextest::runCommand(kCli + " generate -o " + out() + " " + second + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("gave 1 of its 2 Elements"), std::string::npos) << run.output;
  run = plextest::runCommand(kCli + " generate -o " + out() + " " + second +
                             " audio-out=" + path("out/second.mpa") + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(probe(out(), "stream=codec_name,id"), "mp2,0x24\nmpeg2video,0x21\n");
}

TEST_F(GenerateEndToEnd, CliExitsNonZeroWhenTheStreamIsNotWhole) {
  writeFrameset(dir / "frames", 30);
  fs::remove(dir / "frames" / "frame00007.tga");
  auto run = plextest::runCommand(kCli + " generate -o " + out() + " " +
                                  (dir / "frames" / "frame00001.tga").string() + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("File Not Found: " + (dir / "frames" / "frame00007.tga").string()),
            std::string::npos);
  EXPECT_NE(run.output.find("Frame not found: " + (dir / "frames" / "frame00007.tga").string() +
                            ". The output stream is partial."),
            std::string::npos)
      << run.output;

  auto usage = plextest::runCommand(kCli + " generate " + path("audio.mpa") + " 2>&1");
  EXPECT_EQ(usage.status, 2);
  auto badFrames = plextest::runCommand(kCli + " generate -o " + out() + " " +
                                        (dir / "frames" / "frame00001.tga").string() + " frames=10 2>&1");
  EXPECT_EQ(badFrames.status, 2);
  EXPECT_NE(badFrames.output.find("Please enter an integer between 30 and 2000000000."), std::string::npos)
      << badFrames.output;
  auto missing = plextest::runCommand(kCli + " generate -o " + out() + " " + path("nothing.ac3") + " 2>&1");
  EXPECT_EQ(missing.status, 1) << missing.output;
}

}  // namespace
}  // namespace plexwright
