/*
 * Runs GenerateTransport from a built project to its finished files, with a scripted user
 * interface, a recording encoder and a counting clock, and compares outcomes, messages, statuses,
 * logs and output with exact expectations. A test builds its project in the tree, queues the
 * answers and button presses the run will meet, and then calls generate(), which returns when the
 * run is over; whatever is queued later comes too late. Tree, interface records and log live on
 * between runs of one test, so loops clear what they compare. The closing tests check the duration
 * and elapsed time arithmetic without a run.
 */
#include "generate/generate_transport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_encoder.h"
#include "generate/run_endings.h"
#include "generate_test_support.h"
#include "platform/scripted_ui.h"
#include "test_command.h"

namespace plexwright {
namespace {

using test::fixture;
using test::readText;
namespace fs = std::filesystem;

// The first reading of the test clock. Its size does not matter, but startLine() must date its
// text with the same value for the log comparisons to hold.
constexpr std::time_t kStart = 1000000;

// Holds one project and everything a run touches. The members are passed to each generate() call,
// so a test can change the tree, the verbose choice or the interface script between two runs and
// see what the second one makes of it.
class GenerateTest : public test::ScratchTest {
 protected:
  // The base class must go first: it creates the directory that the paths below are built from and
  // points the system root at it.
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(dir / "out");
    fs::copy_file(fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini", dir / "Pixenc.ini");
    // Only the path is stored here. The file itself is copied a few lines down, which is early
    // enough because the encoder reads it at close.
    test::resetFakeEncoder(video());
    tree.setRoot(outputPath());
    // The wizard knows stream files by their extensions.
    fs::copy_file(fixture("video/video_480i_cbr.m2v"), dir / "video.vbs");
    fs::copy_file(fixture("audio_48k.mp2"), dir / "audio.mpa");
  }
  std::string video() const { return (dir / "video.vbs").string(); }
  std::string mpegAudio() const { return (dir / "audio.mpa").string(); }
  std::string outputPath() const { return (dir / "out" / "clip.mpg").string(); }
  // Fits only the default output clip.mpg, whose log is clipPW.log beside it. A log that was not
  // written reads as an empty string rather than failing here.
  std::string logText() const { return readText(dir / "out" / "clipPW.log"); }
  // Every run's first entry, dated by the first tick of the test clock.
  std::string startLine() const { return runStartLine(kStart, outputPath()); }

  // Each call gives a builder with its own dialog script and Element list but the same tree.
  // Dialogs answered while adding files therefore leave no trace in `ui`, and calling it twice
  // adds two Programs to one project.
  test::ProjectBuilder builder() { return test::ProjectBuilder(tree, state, path("Pixenc.ini")); }

  // A Targa frameset of `count` frames shot0001.tga ... in dir/folder.
  std::string frameset(int count, int width = 16, int height = 8, const std::string &folder = "frames") {
    fs::create_directories(dir / folder);
    for (int i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "shot%04d.tga", i);
      test::writeBytes(dir / folder / name, test::targaFrame(width, height, 24, false, {10, 20, 30}));
    }
    return (dir / folder / "shot0001.tga").string();
  }

  // The one way most tests start a run: the encoder is the recording one, and the scratch
  // directory, with its closing slash, serves as the folder to fall back to.
  GenerateResult generate() {
    GenerateContext context{ui,
                            tree,
                            state,
                            settings,
                            verbose,
                            test::fakeEncoderLibrary(),
                            path("Pixenc.ini"),
                            dir.string() + "/"};
    std::time_t now = kStart;
    // Returns the old value and then steps, so the first reading is kStart and each further one is
    // a second later. Elapsed times in the log thus depend on how often the clock is read: a start
    // reading followed directly by an end reading gives 1 second. The captured local outlives the
    // call below.
    context.clock = [&now] { return now++; };
    return GenerateTransport(context);
  }

  // Compares whole statuses, not parts of them, and looks through everything shown since the list
  // was last cleared, earlier runs included.
  bool shown(const std::string &status) const {
    return std::find(ui.statuses.begin(), ui.statuses.end(), status) != ui.statuses.end();
  }

  ScriptedUi ui;
  ProjectTree tree;
  ProjectState state;
  AppSettings settings;
  bool verbose = false;
};

// SetUp has already set a root, so the tree is not empty: it has a root and no Program. That ends
// quietly, unlike a root with an empty Program, which is refused with a message.
TEST_F(GenerateTest, AProjectOfOnlyTheRootDoesNothing) {
  EXPECT_EQ(generate().outcome, GenerateOutcome::NothingToDo);
  EXPECT_EQ(ui.progressDialogOpens, 0);
  EXPECT_FALSE(fs::exists(outputPath()));
}

// Start is not pressed when the dialog opens, so the run waits at its first status and the cancel
// arrives there. The old contents of the output file show whether it was opened for writing too
// early.
TEST_F(GenerateTest, CancelBeforeStartClosesTheDialogAndTouchesNothing) {
  builder().stream(video()).program();
  test::writeText(outputPath(), "keep me");
  ui.pressStartOnOpen = false;
  ui.progressTriggers.push_back({"Click Start", ScriptedUi::Press::Cancel});
  EXPECT_EQ(generate().outcome, GenerateOutcome::CancelledBeforeStart);
  EXPECT_FALSE(ui.progressDialogOpen);
  EXPECT_EQ(readText(outputPath()), "keep me");
  EXPECT_FALSE(fs::exists(dir / "out" / "clipPW.log"));
  EXPECT_EQ(ui.buttonText(ProgressButton::Pause), "&Start");
  EXPECT_TRUE(ui.unscripted.empty());
}

// Checks a whole successful run against exact texts. They are built from the packet count and rate
// the run returns, so the test does not depend on how many packets the fixtures happen to give.
TEST_F(GenerateTest, AVideoAndAnAc3RunWritesOnlyTheSummaryWithVerboseOff) {
  builder().stream(video()).stream(fixture("audio_48k.ac3").string()).program();
  GenerateResult result = generate();
  ASSERT_EQ(result.outcome, GenerateOutcome::Complete);
  EXPECT_EQ(ui.progressCaption, "Creating Transport...");
  EXPECT_EQ(settings.outputDirectory, dir.string() + "/out/");
  EXPECT_EQ(settings.outputFileName, "clip.mpg");
  EXPECT_EQ(settings.logFileName, "clipPW.log");
  const int64_t size = static_cast<int64_t>(fs::file_size(outputPath()));
  // A transport packet is 188 bytes, so nothing but whole packets may be in the file.
  EXPECT_EQ(size, result.packets * 188);
  // Guards the division that follows.
  ASSERT_GT(result.transportRate, 0.0);

  // A packet is 188 * 8 = 1504 bits, and adding 0.5 before the cast rounds to the nearest second.
  // For example, 1000000 packets at 19392658 bits per second are 77.56 seconds, shown as 78.
  // Because the time is whole seconds, the fraction in the expected text is a fixed .00.
  const int64_t S = static_cast<int64_t>(result.packets * 1504.0 / result.transportRate + 0.5);
  char duration[32];
  std::snprintf(duration, sizeof duration, "%02lld:%02lld:%02lld.00", static_cast<long long>(S / 3600),
                static_cast<long long>(S % 3600 / 60), static_cast<long long>(S % 60));
  const std::string rate = std::to_string(static_cast<int64_t>(result.transportRate));
  const std::string bytes = std::to_string(size) + " bytes, " + std::to_string(result.packets) + " packets";
  // The log and the message box say nearly the same and differ in detail: the log has carriage
  // returns, a full stop after bps and the count of warnings, while the box has bare line feeds
  // and no such count. Both are compared in full so that neither drifts towards the other.
  EXPECT_EQ(logText(),
            startLine() + "\r\n\r\nStream " + outputPath() + " Complete\r\nOutput file size = " + bytes +
                "\r\nDuration (hh:mm:ss.ff) = " + duration + "\r\nOutput transport Rate = " + rate +
                " bps.\r\nTermination = 0\r\nMuxer Warnings = 0\r\nCreation Time = 0 days,00 hours,00 "
                "mins,01 secs\r\n\r\n");
  ASSERT_FALSE(ui.messageTexts().empty());
  EXPECT_EQ(ui.messageTexts().back(),
            "Stream " + outputPath() + " Complete\nOutput file size = " + bytes +
                "\nDuration (hh:mm:ss.ff) = " + duration + "\nOutput transport Rate = " + rate +
                " bps\nTermination = 0\nCreation Time = 0 days,00 hours,00 mins,01 secs.");
  EXPECT_TRUE(fs::exists(dir / "out" / "Pixenc.ini"));

  // The complete list in order, repeats included, so an extra status fails the test as surely as a
  // missing one. It has to be compared before the second run below adds its own statuses.
  const std::vector<std::string> expected = {"Click Start to Begin Encoding...",
                                             "Analyzing Video Element: video.vbs",
                                             "Closing Video Stream.",
                                             "Analyzing Audio Element: audio_48k.ac3",
                                             "Closing Audio Stream.",
                                             "Terminating Mode Off...",
                                             "Multiplexing...",
                                             "Multiplexing...",
                                             "Multiplexed 0 packets.",
                                             "Encoding Completed Successfully!"};
  EXPECT_EQ(ui.statuses, expected);
  EXPECT_EQ(ui.waits, (std::vector<int>{1000, 300, 1500}));
  EXPECT_EQ(ui.okPresses, 1);
  // Beside OK at the end, Pause has nothing left to pause.
  EXPECT_EQ(ui.buttonStates, (std::vector<std::pair<ProgressButton, bool>>{{ProgressButton::Pause, false}}));
  EXPECT_FALSE(ui.progressDialogOpen);
  EXPECT_TRUE(ui.unscripted.empty());
  EXPECT_EQ(ui.progressBars.back().position, 100);
  EXPECT_EQ(ui.progressBars.back().percentText, "100%");

  // A second run with the same output name appends to the same log and gives the same stream.
  const std::string first = readText(outputPath());
  // The project is not built again: a completed run must leave the tree as it was, or this call
  // would have nothing to multiplex.
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(readText(outputPath()), first);
  // The second search starts one past the first match, so it succeeds only when the word is in the
  // log twice, once for each run.
  EXPECT_NE(logText().find("Complete", logText().find("Complete") + 1), std::string::npos);
}

// Shows what the verbose choice adds to the log: the steps of encoding, one line for each frame,
// and the start of the multiplex, all between the start line and the final entry.
TEST_F(GenerateTest, VerboseOnLogsEveryStepOfATargaRun) {
  verbose = true;
  builder().targa(frameset(30)).stream(mpegAudio()).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  std::string expected = startLine() + "Video Encoding Begun...\r\n";
  for (int i = 1; i <= 30; ++i) expected += "Encoded " + std::to_string(i) + " of 30 frames...\r\n";
  expected += "Adding Audio Stream...\r\nMultiplex Begun...\r\n";
  // Only the beginning is compared exactly. What follows includes the multiplexer's warnings, so
  // the final entry is searched for behind the known part.
  EXPECT_EQ(logText().substr(0, expected.size()), expected);
  EXPECT_NE(logText().find("\r\n\r\nStream " + outputPath() + " Complete\r\n", expected.size()),
            std::string::npos);
  // The encoded video takes the output's name with .vbs in place of .mpg and lies in the output's
  // folder.
  EXPECT_EQ(test::fakeEncoder().created, std::vector<std::string>{dir.string() + "/out/clip.vbs"});
  EXPECT_EQ(test::fakeEncoder().lumaStarts.size(), 30u);
  EXPECT_TRUE(shown("Encoding 30 of 30 frames..."));
  EXPECT_TRUE(shown("Closing Elementary Stream"));
  // The stand-in stream's pictures draw the minor warning: logged, counted, the status left alone.
  ASSERT_NE(logText().find("Mux Warning:26(minor warning) \r"), std::string::npos);
  EXPECT_FALSE(std::any_of(ui.statuses.begin(), ui.statuses.end(), [](const std::string &s) {
    return s.find("Warnings.See log file.") != std::string::npos;
  }));
  EXPECT_EQ(ui.statuses.back(), "Done. See clipPW.log for warnings.");
  EXPECT_EQ(std::count(ui.waits.begin(), ui.waits.end(), 300), 2);  // encoding and audio, none for warnings
}

// The chosen precision takes every second file, so 60 files give 30 frames. Statuses count the
// frames and not the file numbers: the second frame is shot0003.tga and is still shown as 2 of 30.
TEST_F(GenerateTest, FrameStepTakesEveryStepthFileAndCountsPositions) {
  builder().targa(frameset(60), [](TargaInfoValues &v) { v.precisionIndex = 1; }).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(test::fakeEncoder().lumaStarts.size(), 30u);
  EXPECT_TRUE(shown("Encoding 2 of 30 frames..."));
  EXPECT_TRUE(shown("Encoding 30 of 30 frames..."));
}

// Files 1 to 4 keep the old name, number 5 is gone and the rest have a new name. The fifth
// position takes disc2_0006.tga and the thirtieth disc2_0031.tga, so the 40 files are enough in
// spite of the gap.
TEST_F(GenerateTest, FileNotFoundContinueTakesTheChosenFileAndNumbersOnFromIt) {
  const std::string first = frameset(40);
  fs::remove(dir / "frames" / "shot0005.tga");
  fs::rename(dir / "frames" / "shot0006.tga", dir / "frames" / "disc2_0006.tga");
  // Continue with a file of a new name; its number carries on the count.
  ui.fileNotFoundAnswers.push_back((dir / "frames" / "disc2_0006.tga").string());
  for (int i = 7; i <= 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "disc2_%04d.tga", i);
    // Skips the six characters of "disc2_", which leaves the number and extension: disc2_0007.tga
    // is renamed from shot0007.tga.
    fs::rename(dir / "frames" / (std::string("shot") + (name + 6)), dir / "frames" / name);
  }
  builder().targa(first).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  // One request only: had the run gone back to the old name after the answer, it would have asked
  // again for shot0006.tga.
  EXPECT_EQ(ui.fileNotFoundRequests, std::vector<std::string>{(dir / "frames" / "shot0005.tga").string()});
  EXPECT_EQ(test::fakeEncoder().lumaStarts.size(), 30u);
  EXPECT_TRUE(shown("Encoding 5 of 30 frames..."));
}

TEST_F(GenerateTest, FileNotFoundCancelEndsTheRunAsCancelledWithoutAnInput) {
  const std::string first = frameset(30);
  fs::remove(dir / "frames" / "shot0003.tga");
  // An empty answer is the user cancelling the dialog.
  ui.fileNotFoundAnswers.push_back(std::nullopt);
  builder().targa(first).program();
  EXPECT_EQ(generate().outcome, GenerateOutcome::Cancelled);
  // The two frames before the gap were encoded.
  EXPECT_EQ(test::fakeEncoder().lumaStarts.size(), 2u);
  EXPECT_EQ(test::fakeEncoder().closes, 1);  // the encoder lets go of its file
  // The user is told which frame was missing, not that they cancelled.
  const std::string missing = (dir / "frames" / "shot0003.tga").string();
  EXPECT_EQ(ui.statuses.back(), "Frame not found: " + missing + ". The output stream is partial.");
  EXPECT_EQ(logText(), startLine() + "\r\n\r\nStream " + outputPath() + " is partial: frame " + missing +
                           " not found.\r\nEmpty stream " + outputPath() +
                           " removed.\r\nPartly encoded video " + (dir / "out" / "clip.vbs").string() +
                           " removed.\r\n\r\n");
  EXPECT_FALSE(fs::exists(dir / "out" / "clip.vbs"));
  EXPECT_EQ(ui.waits.back(), 1000);
  EXPECT_FALSE(ui.progressDialogOpen);
  EXPECT_FALSE(fs::exists(outputPath()));  // an empty stream would look like a result
}

// One picture is repeated for 30 frames, and its file is moved after the Add. The first answer
// names a file that does not exist, so the question must come a second time, and the second answer
// must then serve all the frames.
TEST_F(GenerateTest, RepeatedTargaAsksForTheFileUntilItIsThere) {
  const std::string first = frameset(1);
  builder().targa(first, [](TargaInfoValues &v) { v.singleFrame = true; }).program();
  fs::rename(first, dir / "frames" / "moved.tga");
  ui.fileNotFoundAnswers.push_back((dir / "frames" / "gone.tga").string());
  ui.fileNotFoundAnswers.push_back((dir / "frames" / "moved.tga").string());
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(ui.fileNotFoundRequests.size(), 2u);
  EXPECT_EQ(test::fakeEncoder().lumaStarts.size(), 30u);
  // The answer is written back to the Element in the tree, so a later run of the same project
  // finds the file without asking.
  EXPECT_EQ(ProjectTree::recordOf(tree.root()->children[0]->children[0].get())->filePath,
            (dir / "frames" / "moved.tga").string());
}

// The partly encoded video would look like a whole stream: it goes, and status and log say the
// output is partial. A whole encoded video of an earlier Element stays.
TEST_F(GenerateTest, CancelDuringEncodingStopsAfterTheWalkAndRemovesThePartlyEncodedVideo) {
  const std::string first = frameset(40);
  builder()
      .targa(first, [](TargaInfoValues &v) { v.frameCount = 30; })
      .targa(first, [](TargaInfoValues &v) { v.frameCount = 40; })
      .stream(fixture("audio_48k.ac3").string())
      .program();
  ui.progressTriggers.push_back({"Encoding 3 of 40", ScriptedUi::Press::Cancel});
  EXPECT_EQ(generate().outcome, GenerateOutcome::Cancelled);
  // All 30 frames of the first Element and 3 of the second: the frame being shown when the cancel
  // arrives is still added.
  EXPECT_EQ(test::fakeEncoder().lumaStarts.size(), 33u);
  EXPECT_TRUE(shown("Analyzing Audio Element: audio_48k.ac3"));  // the walk still visits every Element
  EXPECT_EQ(ui.statuses.back(), "Canceled by User. The output stream is partial.");
  EXPECT_TRUE(fs::exists(dir / "out" / "clip.vbs"));
  EXPECT_FALSE(fs::exists(dir / "out" / "clip_2.vbs"));
  EXPECT_EQ(logText(), startLine() + "\r\n\r\nStream " + outputPath() +
                           " is partial: canceled by user.\r\nEmpty stream " + outputPath() +
                           " removed.\r\nPartly encoded video " + (dir / "out" / "clip_2.vbs").string() +
                           " removed.\r\n\r\n");
}

// One bad frame in the middle of a set must stop the run, and its reason must reach the log
// although verbose is off.
TEST_F(GenerateTest, AFailingFrameIsLoggedWithVerboseOffAndStopsBeforeMultiplexing) {
  const std::string first = frameset(30);
  test::writeBytes(dir / "frames" / "shot0004.tga", test::targaFrame(16, 8, 32, false, {1, 2, 3}));
  // A 32-bit frame of 16 by 8 pixels is 18 header bytes and 512 bytes of pixels. Without its last
  // two bytes, the final pixel has blue and green but no red, so it cannot become 24-bit.
  std::vector<uint8_t> broken = test::targaFrame(16, 8, 32, false, {1, 2, 3});
  broken.pop_back();  // one byte short of a last pixel... leaves 3: fine; two short leaves 2: fails
  broken.pop_back();
  test::writeBytes(dir / "frames" / "shot0004.tga", broken);
  builder().targa(first).program();
  EXPECT_EQ(generate().outcome, GenerateOutcome::Failed);
  const std::string text =
      "Addition of frame 4 to stream failed: Failed to convert source file from 32bit to 24bit.\r\nStopping "
      "Process.\r\n";
  // The partly encoded video ends cleanly and would pass for the whole clip; it goes with the empty
  // stream, and the last entry says so.
  EXPECT_EQ(logText(), startLine() + text + "\r\n\r\nStream " + outputPath() +
                           " is partial: Addition of frame 4 to stream failed: Failed to convert source file "
                           "from 32bit to 24bit.\r\nEmpty stream " +
                           outputPath() + " removed.\r\nPartly encoded video " + dir.string() +
                           "/out/clip.vbs removed.\r\n\r\n");
  // The box shows the same text as the log, line endings included.
  EXPECT_NE(std::find(ui.messageTexts().begin(), ui.messageTexts().end(), text), ui.messageTexts().end());
  EXPECT_EQ(ui.statuses.back(), kFileFailurePartial);
  EXPECT_EQ(ui.waits.back(), 2000);
  EXPECT_EQ(test::fakeEncoder().closes, 1);
  EXPECT_FALSE(fs::exists(outputPath()));
  EXPECT_FALSE(fs::exists(dir / "out" / "clip.vbs"));
}

// What the library says reaches the box and the log (which is written whatever the verbose
// choice, as the status sends the user there): a bad settings value, a full disk at a frame or at
// the close. A stream that could not be completed is no input of the multiplex.
TEST_F(GenerateTest, TheEncoderLibrarysReasonIsShownAndLogged) {
  const std::string bad = "pixenc: line 10 of the encoder settings (frames per GOP) is 0, expected 1 to 1000";
  const std::string full = "pixenc: cannot write the stream file " + (dir / "out" / "clip.vbs").string() +
                           ": No space left on device";
  // The actions are stored as functions because they must run inside the loop, after the reset
  // that would otherwise wipe them out.
  const struct {
    const char *what;
    std::function<void()> arrange;
    std::string logged;
  } cases[] = {
      {"bad settings", [&] { test::fakeEncoder().throwOnCreate = true; },
       "Could not generate Empty MPEG Stream.\r\n" + bad + "\r\n"},
      {"full disk at a frame", [&] { test::fakeEncoder().throwOnAddFrame = 4; },
       "Addition of frame 4 to stream failed: Failed to add YUV Frame to MPEG stream.\r\n" + full +
           "\r\nStopping Process.\r\n"},
      {"full disk at the close", [&] { test::fakeEncoder().throwOnClose = true; },
       "Could not complete the encoded video " + (dir / "out" / "clip.vbs").string() + ".\r\n" + full +
           "\r\nStopping process.\r\n"},
  };
  const std::string first = frameset(30);
  for (const auto &c : cases) {
    // Clears the failure of the case before, so that exactly one call throws in each run.
    test::resetFakeEncoder(video());
    test::fakeEncoder().failureText = std::string(c.what).find("settings") != std::string::npos ? bad : full;
    c.arrange();
    tree.setRoot(outputPath());
    builder().targa(first).program();
    // Runs append to an existing log, and the comparison below expects the text of a single run.
    fs::remove(dir / "out" / "clipPW.log");
    ui.messages.clear();
    // The expected last entry is built with the program's own helpers. Its wording is fixed by the
    // tests above that spell it out, so here only the reason and the list of removed files matter.
    EXPECT_EQ(generate().outcome, GenerateOutcome::Failed) << c.what;
    // The last entry says the output is partial, and what of it was cleared away.
    EXPECT_EQ(logText(), startLine() + c.logged +
                             partialEntry(outputPath(), failureReason(c.logged), true,
                                          {(dir / "out" / "clip.vbs").string()}) +
                             "\r\n")
        << c.what;
    EXPECT_FALSE(fs::exists(dir / "out" / "clip.vbs")) << c.what;
    EXPECT_NE(std::find(ui.messageTexts().begin(), ui.messageTexts().end(), c.logged),
              ui.messageTexts().end())
        << c.what;
    EXPECT_EQ(ui.statuses.back(), kFileFailurePartial) << c.what;
  }
}

// A cancel at this stage is Partial and not Cancelled, since the output has been started and
// stays. Compare the cancel during encoding, where the empty output is removed.
TEST_F(GenerateTest, CancelDuringMultiplexingEndsTheRunWithAPartialOutput) {
  builder().stream(video()).stream(fixture("audio_48k.ac3").string()).program();
  ui.progressTriggers.push_back({"Multiplexing...", ScriptedUi::Press::Cancel});
  GenerateResult result = generate();
  EXPECT_EQ(result.outcome, GenerateOutcome::Partial);
  EXPECT_EQ(ui.statuses.back(), "Canceled by User. The output stream is partial.");
  EXPECT_NE(logText().find("Stream " + outputPath() + " is partial: canceled by user."), std::string::npos);
  EXPECT_EQ(logText().find("Complete"), std::string::npos);
  EXPECT_FALSE(ui.progressDialogOpen);
  // The dialog closes by itself after a cancel; OK belongs to the completed run.
  EXPECT_EQ(ui.okPresses, 0);
  EXPECT_NE(tree.root(), nullptr);  // the project stays
}

// The press comes at the first multiplexing status. The run must still finish as Complete, so the
// pause may hold it up but not change its result.
TEST_F(GenerateTest, PauseDuringMultiplexingStandsTheAnimationUntilUnpause) {
  builder().stream(video()).program();
  ui.progressTriggers.push_back({"Multiplexing...", ScriptedUi::Press::PauseButton});
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_TRUE(shown("Press Unpause When Ready..."));
  auto unpause = std::find(ui.buttonTexts.begin(), ui.buttonTexts.end(),
                           std::pair<ProgressButton, std::string>{ProgressButton::Pause, "&Unpause"});
  ASSERT_NE(unpause, ui.buttonTexts.end());
  // Looks at the very next change of label, to show that the button goes straight back to Pause.
  EXPECT_EQ((unpause + 1)->second, "&Pause");
  auto stood = std::find(ui.animations.begin(), ui.animations.end(),
                         std::pair{ProgressAnimation::Multiplex, AnimationState::Stopped});
  ASSERT_NE(stood, ui.animations.end());
  // The entry after the stop must be the restart, with no other animation change between them.
  EXPECT_EQ(*(stood + 1), std::pair(ProgressAnimation::Multiplex, AnimationState::Looping));
}

// The stream goes to the system root; the log, whose folder is missing, cannot be written, so the run
// is not whole and says why.
TEST_F(GenerateTest, AnUnopenableOutputFallsBackToTheSystemRoot) {
  // The output path is the text of the root node, so changing it here redirects the run. The
  // folder is missing, which makes both the output and the log beside it impossible to open.
  tree.root()->text = (dir / "missing" / "clip.mpg").string();
  builder().stream(video()).program();
  GenerateResult result = generate();
  // The stream is complete, but a log that was asked for is lost. That gives an outcome of its
  // own, with the lost file named in the problems.
  ASSERT_EQ(result.outcome, GenerateOutcome::NotWhole);
  EXPECT_EQ(result.problems, std::vector<std::string>{"the run log " + dir.string() +
                                                      "/missing/clipPW.log: Couldn't open log file: No such "
                                                      "file or directory"});
  EXPECT_EQ(result.outputPath, dir.string() + "/vid00001.mpg");
  EXPECT_GT(fs::file_size(dir / "vid00001.mpg"), 0u);
  EXPECT_NE(std::find(ui.messageTexts().begin(), ui.messageTexts().end(),
                      "Mpeg output file open error.\nCreating " + dir.string() + "/vid00001.mpg instead.\n"),
            ui.messageTexts().end());
}

// A directory with the encoded file's name cannot be opened as a file, not even by a privileged
// user, so the fallback is taken wherever the test runs.
TEST_F(GenerateTest, AnEncodedStreamThatCannotBeCreatedFallsBackToTheSystemRoot) {
  fs::create_directories(dir / "out" / "clip.vbs");  // in the way of the encoded file
  builder().targa(frameset(30)).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(test::fakeEncoder().created, std::vector<std::string>{dir.string() + "/newclip.vbs"});
  EXPECT_EQ(ui.messageTexts().front(),
            "Video Stream output file open error.\nCreating " + dir.string() + "/newclip.vbs instead.\n");
}

// Neither the output's folder nor the fallback folder exists. The context is written out here
// because generate() passes the scratch directory, where the fallback would succeed. No clock is
// set, as no times are compared.
TEST_F(GenerateTest, AnOutputThatCannotBeOpenedAnywhereFailsTheRun) {
  tree.root()->text = (dir / "missing" / "clip.mpg").string();
  builder().stream(video()).program();
  GenerateContext context{ui,
                          tree,
                          state,
                          settings,
                          verbose,
                          test::fakeEncoderLibrary(),
                          path("Pixenc.ini"),
                          dir.string() + "/missing-too/"};
  EXPECT_EQ(GenerateTransport(context).outcome, GenerateOutcome::Failed);
  EXPECT_NE(std::find(ui.messageTexts().begin(), ui.messageTexts().end(),
                      "Mpeg output file open error.\r\nStopping process.\r\n"),
            ui.messageTexts().end());
}

// The output leads to a full disk; the log beside it is an ordinary file.
TEST_F(GenerateTest, AFailedWriteEndsTheRunWithAPartialOutput) {
  if (!test::haveFullDevice()) GTEST_SKIP() << "/dev/full is not a full disk here";
  // Opening this device works and only writing fails, so the run gets past the checks at the start
  // and fails in the middle, with the output already open.
  fs::create_symlink("/dev/full", outputPath());
  builder().stream(video()).program();
  EXPECT_EQ(generate().outcome, GenerateOutcome::Partial);
  EXPECT_NE(std::find(ui.messageTexts().begin(), ui.messageTexts().end(), "Error writing to output file\n"),
            ui.messageTexts().end());
  EXPECT_EQ(ui.statuses.back(), "Error writing to output file. The output stream is partial.");
  EXPECT_NE(logText().find("is partial: writing the output file failed."), std::string::npos) << logText();
}

// An error inside the multiplexer must come back as an outcome, with the dialog closed and the
// message shown, and must not end the process.
TEST_F(GenerateTest, AMultiplexerErrorEndsTheRunNotTheProgram) {
  // 5000 letters without a single zero byte, so there is no start code and no sequence header to
  // find.
  test::writeText(dir / "junk.vbs", std::string(5000, 'x'));
  // The record is filled in by hand and put straight into the tree, so the junk file does not have
  // to pass the checks of an Add first.
  ElementRecord junk;
  junk.kind = ElementKind::VideoStream;
  junk.fileName = "junk.vbs";
  junk.filePath = path("junk.vbs");
  junk.pid = 33;
  junk.bitRate = 8000000;
  junk.durationSeconds = 1.0f;
  junk.frameRate = 29.97f;
  std::vector<std::unique_ptr<ElementRecord>> records;
  records.push_back(std::make_unique<ElementRecord>(junk));
  tree.appendProgram(tree.root(), std::move(records));
  GenerateResult result = generate();
  // Either outcome is accepted: what matters is that the error is reported, not at which stage the
  // multiplexer noticed it.
  EXPECT_TRUE(result.outcome == GenerateOutcome::Partial || result.outcome == GenerateOutcome::MuxInitFailed);
  EXPECT_NE(logText().find("Mux Error:"), std::string::npos);
  ASSERT_FALSE(ui.messageTexts().empty());
  // A reverse search limited to position 0 tests whether the text begins with these words; the
  // rest of the message is left open.
  EXPECT_EQ(ui.messageTexts()[0].rfind("A Mux Error has occurred.  The Plexwright must close.", 0), 0u);
  EXPECT_FALSE(ui.progressDialogOpen);
}

// Three Programs, the first of them empty, must give one transport stream holding the video of the
// second and the audio of the third.
TEST_F(GenerateTest, TwoProgramsGoIntoOneAndAnEmptyProgramIsPassedOver) {
  tree.appendProgram(tree.root(), {});
  builder().stream(video()).program();
  builder().stream(fixture("audio_48k.ac3").string()).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  // Comes after the run has been checked, so a machine without the tool still tests the outcome
  // and skips only the look into the stream.
  if (!plextest::haveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
  auto probe =
      plextest::runCommand("ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 " + outputPath());
  // The ids are hexadecimal: 0x21 is PID 33 and 0x24 is PID 36.
  EXPECT_NE(probe.output.find("mpeg2video,0x21"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("ac3,0x24"), std::string::npos) << probe.output;
}

// The Program exists but has nothing in it. The user is told so, no output is created, and the
// project stays open for files to be added.
TEST_F(GenerateTest, AProjectWithoutElementsIsRefusedAndStays) {
  tree.appendProgram(tree.root(), {});
  EXPECT_EQ(generate().outcome, GenerateOutcome::Refused);
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{kNoElements});
  EXPECT_FALSE(fs::exists(outputPath()));
  EXPECT_NE(tree.root(), nullptr);
}

// PIDs are checked before the output is opened, which the unchanged "keep me" shows for every
// case.
TEST_F(GenerateTest, PidsThatWouldCorruptTheStreamAreRefusedBeforeAnythingIsTouched) {
  struct Case {
    int videoPid, audioPid;
    const char *says;
  };
  // The first case has one PID for both streams; the others have a single PID that cannot be used.
  // 8191 is the PID of null packets. 8192 no longer fits the 13 bits of a packet header, and 8225
  // is 8192 + 33, so cut to 13 bits it would become 33, the very PID of the video.
  const Case cases[] = {{40, 40, "both use PID 40"},
                        {15, 36, "uses PID 15"},
                        {48, 36, "uses PID 48"},
                        {33, 8191, "uses PID 8191"},
                        {33, 8192, "uses PID 8192, which is out of range"},
                        {33, 8225, "uses PID 8225, which is out of range"}};
  for (const Case &c : cases) {
    tree.setRoot(outputPath());
    test::writeText(outputPath(), "keep me");
    builder().stream(video()).stream(fixture("audio_48k.ac3").string()).program();
    ProjectNode *program = tree.root()->children[0].get();
    // Set after the Add, which gives each Element a PID of its own, so that values it would not
    // assign can be tried.
    ProjectTree::recordOf(program->children[0].get())->pid = static_cast<uint16_t>(c.videoPid);
    ProjectTree::recordOf(program->children[1].get())->pid = static_cast<uint16_t>(c.audioPid);
    // Messages pile up over the cases, and exactly one is expected from each run.
    ui.messages.clear();
    EXPECT_EQ(generate().outcome, GenerateOutcome::Refused) << c.says;
    ASSERT_EQ(ui.messageTexts().size(), 1u);
    EXPECT_NE(ui.messageTexts()[0].find(c.says), std::string::npos) << ui.messageTexts()[0];
    EXPECT_EQ(readText(outputPath()), "keep me");
  }
}

// An output or log that is one of the Element files, by another spelling or through a link, would
// empty that file before it is read: the run is refused with nothing written and the project kept.
TEST_F(GenerateTest, AnOutputOrLogThatIsAnInputIsRefusedAndTheInputKept) {
  const std::string audio = (dir / "audio.mpa").string();
  const fs::path out = dir / "out";
  fs::create_hard_link(video(), out / "hard.mpg");
  fs::create_symlink(audio, out / "soft.mpg");
  // For the output log.mpg, whose own name is free: its log would be logPW.log, which is the audio
  // file under a second name.
  fs::create_hard_link(audio, out / "logPW.log");
  struct Case {
    std::string output;
    const char *says;
  };
  // In order: the input itself, the same file spelled through a parent folder, a hard link, a
  // symbolic link, and an output that is harmless but has a log that is not.
  const Case cases[] = {{audio, "The output file "},
                        {(out / ".." / "audio.mpa").string(), "The output file "},
                        {(out / "hard.mpg").string(), "The output file "},
                        {(out / "soft.mpg").string(), "The output file "},
                        {(out / "log.mpg").string(), "The log file "}};
  const std::string videoBytes = readText(video());
  const std::string audioBytes = readText(audio);
  for (const Case &c : cases) {
    tree.setRoot(c.output);
    builder().stream(video()).stream(audio).program();
    ui.messages.clear();
    // Cleared along with the messages, so that the failure status found below was shown by this
    // case and not by an earlier one.
    ui.statuses.clear();
    verbose = true;
    EXPECT_EQ(generate().outcome, GenerateOutcome::Refused) << c.output;
    ASSERT_EQ(ui.messageTexts().size(), 1u) << c.output;
    EXPECT_EQ(ui.messageTexts()[0].rfind(c.says, 0), 0u) << ui.messageTexts()[0];
    EXPECT_NE(ui.messageTexts()[0].find("the run would write over it"), std::string::npos);
    EXPECT_TRUE(shown(kFileFailure));
    // Both inputs are compared after every case, because a link could lead to either of them.
    EXPECT_EQ(readText(video()), videoBytes) << c.output;
    EXPECT_EQ(readText(audio), audioBytes) << c.output;
    EXPECT_NE(tree.root(), nullptr);
    EXPECT_FALSE(fs::exists(dir / "audio.mpa.vbs"));
  }
  // Where the log is free, the refusal is in it too.
  EXPECT_NE(readText(dir / "audio.mpaPW.log").find("the run would write over it"), std::string::npos);
}

// The encoded video's first name is a hard link to an input here: the run passes over it.
TEST_F(GenerateTest, AnEncodedNameThatIsALinkToAnInputIsPassedOver) {
  fs::create_hard_link(mpegAudio(), dir / "out" / "clip.vbs");
  const std::string audioBytes = readText(mpegAudio());
  builder().targa(frameset(30)).stream(mpegAudio()).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(readText(mpegAudio()), audioBytes);
  EXPECT_TRUE(fs::exists(dir / "out" / "clip_2.vbs"));
}

// "Please Choose One" gives no frame rate: the clip would play 1 frame a second. The Element is
// refused before anything is written.
TEST_F(GenerateTest, ATargaElementWithoutAFormatIsRefused) {
  test::writeText(outputPath(), "keep me");
  // The builder replaces a format of 0 with a standard one before it calls this edit, so setting 0
  // here puts back the state of a user who chose nothing.
  builder().targa(frameset(30), [](TargaInfoValues &v) { v.formatIndex = 0; }).stream(mpegAudio()).program();
  EXPECT_EQ(generate().outcome, GenerateOutcome::Refused);
  ASSERT_EQ(ui.messageTexts().size(), 1u);
  EXPECT_EQ(
      ui.messageTexts()[0],
      "Targa Element shot0001.tga has no Desired Format: \"Please Choose One\" gives the stream no frame "
      "rate, and it would play 1 frame a second.  Add the Targas again with one of the formats.\r\nStopping "
      "process.\r\n");
  EXPECT_TRUE(shown(kFileFailure));
  EXPECT_EQ(readText(outputPath()), "keep me");
  // Refused before the encoder was even opened.
  EXPECT_TRUE(test::fakeEncoder().created.empty());
}

TEST_F(GenerateTest, MoreVideoElementsThanTheProgramHoldsAreRefused) {
  // One builder is kept through the loop, because each new one starts with an empty list; this way
  // all 17 Elements end up in a single Program.
  test::ProjectBuilder project = builder();
  for (int i = 0; i < 17; ++i) project.stream(video());
  project.program();
  EXPECT_EQ(generate().outcome, GenerateOutcome::Refused);
  ASSERT_EQ(ui.messageTexts().size(), 1u);
  EXPECT_NE(ui.messageTexts()[0].find("this project has 17 video and 0 audio Elements"), std::string::npos);
}

// Both Elements come from the same frames, so only their place in the project can tell their files
// apart. Without the second name, the later encoding would replace the earlier one.
TEST_F(GenerateTest, EachTargaElementEncodesToItsOwnFile) {
  const std::string first = frameset(30);
  builder().targa(first).targa(first).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(test::fakeEncoder().created,
            (std::vector<std::string>{dir.string() + "/out/clip.vbs", dir.string() + "/out/clip_2.vbs"}));
}

// The leading value of each of the given lines of a settings file's text.
std::vector<std::string> settingsValues(const std::string &text, std::initializer_list<int> lines) {
  std::vector<std::string> all;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a line feed ends with the text; the step past it then ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    all.push_back(line.substr(0, line.find_first_of(" \r")));
    start = end + 1;
  }
  std::vector<std::string> values;
  for (int line : lines) values.push_back(static_cast<size_t>(line) < all.size() ? all[line] : "missing");
  return values;
}

// Each Targa Element reaches the encoder with the values its own dialog ended with, whatever a later
// Add (one cancelled included) left in the settings file.
TEST_F(GenerateTest, EachTargaElementIsEncodedWithItsOwnSettings) {
  const std::string small = frameset(30, 16, 8, "small");
  const std::string large = frameset(40, 32, 16, "large");
  const std::string other = frameset(1, 64, 64, "other");
  builder()
      .targa(small,
             [](TargaInfoValues &v) {
               v.formatIndex = 26;
               v.bitRate = 12000000;
             })
      .targa(large,
             [](TargaInfoValues &v) {
               v.formatIndex = 3;
               v.bitRate = 20000000;
               v.frameCount = 40;
             })
      .program();
  // A third Add, cancelled in its dialog, still rewrites the size and the bit rate.
  ui.targaAnswers.push_back(ScriptedUi::cancel<TargaInfoValues>());
  ElementList list;
  AddContext add{ui, list, state};
  add.encoderSettingsPath = path("Pixenc.ini");
  addChosenFile(add, other);
  // The cancelled Add left no Element, so what it did to the settings file is its only effect.
  ASSERT_EQ(list.rowCount(), 0);

  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  const auto &seen = test::fakeEncoder().settingsAtCreate;
  // One opening of the encoder for each Element, in the order they were added.
  ASSERT_EQ(seen.size(), 2u);
  const std::initializer_list<int> lines = {7, 14, 15, 16, 17, 18, 19, 24, 26, 33, 40};
  EXPECT_EQ(
      settingsValues(seen[0], lines),
      (std::vector<std::string>{"0000030", "16", "8", "2", "4", "12000000", "224", "0", "2", "1", "0"}));
  EXPECT_EQ(
      settingsValues(seen[1], lines),
      (std::vector<std::string>{"0000040", "32", "16", "3", "3", "20000000", "597", "0", "1", "1", "0"}));
}

// A settings file gone between the Add and the run: nothing is encoded with values it cannot hold.
TEST_F(GenerateTest, ATargaElementWhoseSettingsCannotBeWrittenFailsTheRun) {
  builder().targa(frameset(30)).program();
  // Removed only after the project is built, since the Add itself works with this file.
  fs::remove(dir / "Pixenc.ini");
  EXPECT_EQ(generate().outcome, GenerateOutcome::Failed);
  EXPECT_TRUE(test::fakeEncoder().created.empty());
  EXPECT_FALSE(fs::exists(dir / "out" / "clip.vbs"));
  const std::string text = "The encoder settings " + path("Pixenc.ini") +
                           " could not be written for shot0001.tga.\r\nStopping process.\r\n";
  // The list of removed videos is empty because the encoder was never opened.
  EXPECT_EQ(logText(),
            startLine() + text + partialEntry(outputPath(), failureReason(text), true, {}) + "\r\n");
  EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{"Couldn't open Encoder Ini file for reading: ",
                                                         "No such file or directory", text}));
}

// With an extension other than .mpg nothing is cut off: the endings for the log and the video are
// added to the full name, so clip.ts gives clip.tsPW.log and clip.ts.vbs. Three different names
// result, and no file overwrites another.
TEST_F(GenerateTest, AnOutputWithoutMpgNeverSharesItsNameWithTheLogOrTheVideo) {
  tree.root()->text = (dir / "out" / "clip.ts").string();
  builder().targa(frameset(30)).program();
  ASSERT_EQ(generate().outcome, GenerateOutcome::Complete);
  EXPECT_EQ(settings.logFileName, "clip.tsPW.log");
  EXPECT_EQ(test::fakeEncoder().created, std::vector<std::string>{dir.string() + "/out/clip.ts.vbs"});
  EXPECT_TRUE(fs::exists(dir / "out" / "clip.tsPW.log"));
  EXPECT_EQ(fs::file_size(dir / "out" / "clip.ts") % 188, 0u);
}

// Parts are cut and not rounded: 3725.5 seconds at 29.97 give 1:02:05 and 0.5 * 29.97 = 14.985, so
// 14 frames. Termination takes one second off and leaves the frames alone.
TEST(RunDurationTest, WholePartsAndTermination) {
  struct Case {
    float seconds, rate;
    bool termination;
    int h, m, s, f;
    bool terminate;
  };
  // The table also covers the limits. Taking a second from 3600 borrows through minutes and hours
  // to give 59:59. At 1.5 seconds nothing is taken off and terminate comes back false although it
  // was asked for. Zero length with a zero rate, and a negative length, both give all zeros.
  const Case cases[] = {
      {3725.5f, 29.97f, false, 1, 2, 5, 14, false}, {3725.5f, 29.97f, true, 1, 2, 4, 14, true},
      {120.0f, 30.0f, false, 0, 2, 0, 0, false},    {120.0f, 30.0f, true, 0, 1, 59, 0, true},
      {1.5f, 30.0f, true, 0, 0, 1, 15, false},      {3600.0f, 25.0f, true, 0, 59, 59, 0, true},
      {0.0f, 0.0f, true, 0, 0, 0, 0, false},        {-5.0f, 30.0f, false, 0, 0, 0, 0, false},
  };
  for (const Case &c : cases) {
    RunDuration d = runDuration(c.seconds, c.rate, c.termination);
    EXPECT_EQ(d.hours, c.h) << c.seconds;
    EXPECT_EQ(d.minutes, c.m) << c.seconds;
    EXPECT_EQ(d.seconds, c.s) << c.seconds;
    EXPECT_EQ(d.frames, c.f) << c.seconds;
    EXPECT_EQ(d.terminate, c.terminate) << c.seconds;
  }
}

TEST(SummaryTimeTest, PacketsAtTheRateInWholeSecondsAndSixtyFourBitCounts) {
  SummaryTime t = summaryTime(1000000, 19392658.0);
  // 1000000 * 1504 / 19392658 is 77.56, which rounds up to 78. Adding the parts up again checks
  // the total without fixing how it is split.
  EXPECT_EQ(t.hours * 3600 + t.minutes * 60 + t.seconds, 78);
  // 20 million packets are 3.76 GB: past what 32 bits hold, still right.
  t = summaryTime(20000000, 19392658.0);
  // 20000000 * 1504 / 19392658 is 1551.1, so 1551 seconds, or 25 minutes and 51 seconds.
  EXPECT_EQ(t.hours * 3600 + t.minutes * 60 + t.seconds, 1551);
  EXPECT_EQ(elapsedText(0), "0 days,00 hours,00 mins,00 secs");
  // Every unit has a different value, so two units exchanged by mistake would show in the text.
  EXPECT_EQ(elapsedText(2 * 86400 + 3 * 3600 + 4 * 60 + 5), "2 days,03 hours,04 mins,05 secs");
}

}  // namespace
}  // namespace plexwright
