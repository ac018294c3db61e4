// What a Generate Transport run does to the files around it: it never writes over a file it reads
// or was given (every frame of a sequence included), each run's fallback files are its own, it is
// whole only when the stream, the log and the settings copy were all written, it leaves nothing
// partial that could pass for whole, and it never waits on a FIFO. After each fault the inputs are
// byte for byte what they were, and the outcome and the log's last entry say what happened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "fake_encoder.h"
#include "generate/generate_transport.h"
#include "generate/mux_hosting.h"
#include "generate/run_endings.h"
#include "generate/run_inputs.h"
#include "generate_test_support.h"
#include "platform/scripted_ui.h"
#include "test_command.h"

namespace plexwright {
namespace {

using test::fixture;
using test::contentsUnder;
using test::expectKept;
using test::lastEntry;
using test::readText;
namespace fs = std::filesystem;

constexpr std::time_t kStart = 1000000;

class RunFilesTest : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    fs::copy_file(fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini", dir / "Pixenc.ini");
    fs::copy_file(fixture("video/video_480i_cbr.m2v"), dir / "in" / "video.vbs");
    fs::copy_file(fixture("audio_48k.mp2"), dir / "in" / "audio.mpa");
    test::resetFakeEncoder(path("in/video.vbs"));
    tree.setRoot(outputPath());
  }
  std::string outputPath() const { return path("out/clip.mpg"); }
  std::string logText() const { return readText(dir / "out" / "clipPW.log"); }

  // shot0001.tga ... in in/frames.
  std::string frameset(int count) {
    fs::create_directories(dir / "in" / "frames");
    for (int i = 1; i <= count; ++i)
      test::writeBytes(frame(i), test::targaFrame(16, 8, 24, false, {10, 20, 30}));
    return frame(1).string();
  }
  fs::path frame(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "shot%04d.tga", number);
    return dir / "in" / "frames" / name;
  }
  test::ProjectBuilder builder() { return test::ProjectBuilder(tree, state, path("Pixenc.ini")); }

  GenerateResult generate() {
    GenerateContext context{
        ui, tree, state, settings, verbose, test::fakeEncoderLibrary(), path("Pixenc.ini"), path("")};
    std::time_t now = kStart;
    context.clock = [&now] { return now++; };
    return GenerateTransport(context);
  }
  bool shownBox(const std::string &text) const {
    const auto texts = ui.messageTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  ScriptedUi ui;
  ProjectTree tree;
  ProjectState state;
  AppSettings settings;
  bool verbose = false;
};

// Every frame a sequence will read is an input: by its name, by a link to it, by a hard link.
TEST_F(RunFilesTest, EveryFrameOfASequenceIsAnInputByNameOrIdentity) {
  frameset(10);
  fs::remove(frame(8));  // a frame still to come (the next CD) counts by its name
  fs::create_hard_link(frame(3), dir / "out" / "hard.mpg");
  fs::create_symlink(frame(4), dir / "out" / "soft.vbs");
  fs::create_symlink(frame(8), dir / "out" / "dangling.vbs");
  RunInputs every;
  every.addFrameset(frame(1).string(), "tga", 10, 1);
  RunInputs everySecond;
  everySecond.addFrameset(frame(1).string(), "tga", 5, 2);
  const struct {
    std::string path;
    bool every, everySecond;
  } cases[] = {{frame(5).string(), true, true},
               {frame(2).string(), true, false},
               {frame(10).string(), true, false},
               {path("in/frames/shot0011.tga"), false, false},
               {path("in/frames/shot5.tga"), false, false},
               {path("in/frames/shot0005.TGA"), false, false},
               {path("in/frames/../frames/shot0007.tga"), true, true},
               {path("out/hard.mpg"), true, true},
               {path("out/soft.vbs"), true, false},
               {path("out/dangling.vbs"), true, false},
               {path("out/clip.mpg"), false, false}};
  for (const auto &c : cases) {
    EXPECT_EQ(every.inputAt(c.path).has_value(), c.every) << c.path;
    EXPECT_EQ(everySecond.inputAt(c.path).has_value(), c.everySecond) << c.path;
  }
  EXPECT_EQ(*every.inputAt(frame(5).string()),
            "frame " + frame(5).string() + " of the Targa sequence that starts at " + frame(1).string());
}

// An output named like a frame of the sequence would empty that frame before it is read.
TEST_F(RunFilesTest, AnOutputThatIsAFrameOfTheSequenceIsRefusedAndTheFrameKept) {
  builder().targa(frameset(30)).program();
  fs::create_symlink(frame(7), dir / "out" / "linked.mpg");
  const std::string outputs[] = {frame(5).string(), path("out/linked.mpg")};
  for (const std::string &output : outputs) {
    const auto before = contentsUnder(dir / "in");
    tree.root()->text = output;
    ui.messages.clear();
    EXPECT_EQ(generate().outcome, GenerateOutcome::Refused) << output;
    expectKept(before, contentsUnder(dir / "in"));
    ASSERT_EQ(ui.messageTexts().size(), 1u);
    EXPECT_NE(ui.messageTexts()[0].find("of the Targa sequence that starts at " + frame(1).string() +
                                        "; the run would write over it."),
              std::string::npos)
        << ui.messageTexts()[0];
    EXPECT_TRUE(test::fakeEncoder().created.empty());
  }
  // The refusal is the last entry of the log beside the output.
  EXPECT_EQ(lastEntry(readText(dir / "out" / "linkedPW.log")),
            runStartLine(kStart, path("out/linked.mpg")) + ui.messageTexts()[0]);
}

// An encoded video's name that leads to a frame is passed over; the frame stays.
TEST_F(RunFilesTest, AnEncodedNameLinkedToAFrameIsPassedOver) {
  builder().targa(frameset(30)).program();
  fs::create_symlink(frame(3), dir / "out" / "clip.vbs");
  const auto before = contentsUnder(dir / "in");
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(contentsUnder(dir / "in"), before);
  EXPECT_EQ(test::fakeEncoder().created, std::vector<std::string>{path("out/clip_2.vbs")});
}

// Two Targa Elements whose encoded files cannot be created each get a fallback file of their own,
// numbered as the encoded names are; a fallback file another run left is never written over.
TEST_F(RunFilesTest, EncodedFallbacksAreNumberedAndNeverShared) {
  const std::string first = frameset(30);
  builder().targa(first).targa(first).program();
  fs::create_directories(dir / "out" / "clip.vbs");  // in the way of both encoded files
  fs::create_directories(dir / "out" / "clip_2.vbs");
  test::writeText(dir / "newclip.vbs", "another run's clip");
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(test::fakeEncoder().created,
            (std::vector<std::string>{path("newclip_2.vbs"), path("newclip_3.vbs")}));
  EXPECT_EQ(readText(dir / "newclip.vbs"), "another run's clip");
  EXPECT_TRUE(
      shownBox("Video Stream output file open error.\nCreating " + path("newclip_3.vbs") + " instead.\n"));
}

// Each run that cannot open its output gets a fallback stream of its own.
TEST_F(RunFilesTest, EachRunGetsAnOutputFallbackOfItsOwn) {
  tree.root()->text = path("missing/clip.mpg");
  builder().stream(path("in/video.vbs")).program();
  EXPECT_EQ(generate().outputPath, path("vid00001.mpg"));
  const std::string firstStream = readText(dir / "vid00001.mpg");
  ASSERT_FALSE(firstStream.empty());
  EXPECT_EQ(generate().outputPath, path("vid00002.mpg"));
  EXPECT_EQ(readText(dir / "vid00001.mpg"), firstStream);
  EXPECT_EQ(readText(dir / "vid00002.mpg"), firstStream);
}

// The output folder renamed while the stream is written: the stream is not where it was asked for,
// so the run is not whole, and says so.
TEST_F(RunFilesTest, AnOutputFolderRenamedDuringMultiplexingIsNoCompleteRun) {
  builder().stream(path("in/video.vbs")).stream(path("in/audio.mpa")).program();
  const auto before = contentsUnder(dir / "in");
  ui.onStatus = [&](const std::string &status) {
    if (status == kMultiplexing && fs::exists(dir / "out")) fs::rename(dir / "out", dir / "moved");
  };
  const GenerateResult result = generate();
  EXPECT_EQ(result.outcome, GenerateOutcome::NotWhole);
  ASSERT_EQ(result.problems.size(), 2u);
  EXPECT_EQ(result.problems[0], "the stream " + outputPath() + ": " + kStreamGone);
  EXPECT_EQ(
      result.problems[1].rfind("the run log " + path("out/clipPW.log") + ": Couldn't open log file: ", 0),
      0u);
  EXPECT_EQ(ui.statuses.back(), kStreamGoneStatus);
  EXPECT_FALSE(std::any_of(ui.statuses.begin(), ui.statuses.end(),
                           [](const std::string &s) { return s == kCompletedSuccessfully; }));
  EXPECT_EQ(contentsUnder(dir / "in"), before);
  // The log went with its folder: its last entry is this run's start, never a "Complete".
  EXPECT_EQ(lastEntry(readText(dir / "moved" / "clipPW.log")), runStartLine(kStart, outputPath()));
}

// A log or settings copy that cannot be written (the disk is full) makes the run not whole.
TEST_F(RunFilesTest, AFullDiskForTheLogOrTheSettingsCopyIsNoCompleteRun) {
  if (!test::haveFullDevice()) GTEST_SKIP() << "/dev/full is not a full disk here";
  builder().stream(path("in/video.vbs")).program();
  const auto before = contentsUnder(dir / "in");
  fs::create_symlink("/dev/full", dir / "out" / "clipPW.log");
  GenerateResult result = generate();
  EXPECT_EQ(result.outcome, GenerateOutcome::NotWhole);
  EXPECT_EQ(result.problems, std::vector<std::string>{"the run log " + path("out/clipPW.log") +
                                                      ": Couldn't write log file: No space left on device"});
  EXPECT_TRUE(shownBox("Couldn't write log file: No space left on device"));
  EXPECT_FALSE(fs::exists(dir / "out" / "Pixenc.ini"));

  fs::remove(dir / "out" / "clipPW.log");
  fs::create_symlink("/dev/full", dir / "out" / "Pixenc.ini");
  ui.messages.clear();
  result = generate();
  EXPECT_EQ(result.outcome, GenerateOutcome::NotWhole);
  const std::string copy = path("out/Pixenc.ini");
  EXPECT_EQ(result.problems,
            std::vector<std::string>{"the encoder settings copy " + copy + ": No space left on device"});
  EXPECT_TRUE(shownBox("Couldn't copy the encoder settings file to " + copy + ": No space left on device"));
  EXPECT_EQ(ui.messageTexts().back().rfind("Couldn't copy", 0), 0u);  // no summary box after it
  const std::string last = lastEntry(logText());
  EXPECT_EQ(last.rfind("\r\n\r\nStream " + outputPath() + " Complete\r\n", 0), 0u) << last;
  EXPECT_NE(
      last.find("Encoder settings copy " + copy + " could not be written: No space left on device.\r\n\r\n"),
      std::string::npos)
      << last;
  EXPECT_EQ(contentsUnder(dir / "in"), before);
}

// A FIFO named like a middle frame, or put where an Element file was, is refused at once.
TEST_F(RunFilesTest, AFifoAmongTheInputsFailsTheRunWithoutWaiting) {
  alarm(60);  // a run that waits on the FIFO fails here instead of hanging the suite
  const std::string first = frameset(30);
  fs::remove(frame(3));
  ASSERT_EQ(mkfifo(frame(3).c_str(), 0644), 0);
  builder().targa(first).program();
  EXPECT_EQ(generate().outcome, GenerateOutcome::Failed);
  EXPECT_TRUE(shownBox("Couldn't open source file.\nNot a regular file"));
  EXPECT_NE(lastEntry(logText()).find(
                "is partial: Addition of frame 3 to stream failed: Couldn't open source file.\r\n"),
            std::string::npos)
      << logText();

  tree.setRoot(outputPath());
  builder().stream(path("in/video.vbs")).stream(path("in/audio.mpa")).program();
  fs::remove(dir / "in" / "audio.mpa");
  ASSERT_EQ(mkfifo(path("in/audio.mpa").c_str(), 0644), 0);
  EXPECT_EQ(generate().outcome, GenerateOutcome::Failed);
  EXPECT_TRUE(shownBox(kAudioOpenStop));
  alarm(0);
}

// The log of a run, byte for byte: its start line, the multiplexer's warnings and the summary, with
// CR LF line ends, and nothing else with verbose off.
TEST_F(RunFilesTest, TheLogOfARunWithAWarningByteForByte) {
  setenv("TZ", "UTC", 1);
  tzset();
  // Termination asked for a clip longer than the video: the multiplexer warns once.
  builder().stream(path("in/video.vbs")).program();
  ProjectTree::recordOf(tree.root()->children[0]->children[0].get())->durationSeconds = 10.0f;
  state.terminationOn = true;
  const GenerateResult result = generate();
  unsetenv("TZ");
  tzset();
  ASSERT_EQ(result.outcome, GenerateOutcome::Complete);
  ASSERT_GT(result.warnings, 0);
  ASSERT_EQ(result.warnings, 2);
  const std::string packets = std::to_string(result.packets);
  const std::string bytes = std::to_string(result.packets * 188);
  const std::string rate = std::to_string(static_cast<int64_t>(result.transportRate));
  // A warning's header starts with a line feed and its extra text is empty, so each ends "\r\r\n".
  const std::string expected =
      "\r\n\r\nRun begun 1970-01-12 13:46:40 +0000 for Stream " + outputPath() +
      "\r\n"
      "Mux Warning:12\nWarning: packet = 0, time = 0.00s\r\n"
      "Stream too short - unable to correctly terminate (1319).\r\r\n"
      "Mux Warning:14\nWarning: packet = 2336, pid = 0x0021, time = 2.22s\r\n"
      "Elementary Stream in PID 0x0021 may be too short.\r\r\n"
      "\r\n\r\nStream " +
      outputPath() + " Complete\r\nOutput file size = " + bytes + " bytes, " + packets +
      " packets\r\nDuration (hh:mm:ss.ff) = 00:00:09.00\r\nOutput transport Rate = " + rate +
      " bps.\r\nTermination = 1\r\nMuxer Warnings = 2\r\nCreation Time = 0 days,00 hours,00 mins,01 "
      "secs\r\n\r\n";
  EXPECT_EQ(logText(), expected);
}

}  // namespace
}  // namespace plexwright
