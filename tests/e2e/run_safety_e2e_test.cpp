// plexwright-cli and the files around a run: imports and outputs never land on a file the run was
// given, a run killed early leaves its own last log entry, a failed frame or a stop signal leaves
// nothing partial that looks whole, a size limit is a write error, and a FIFO never blocks the run.
// After each fault the inputs are byte for byte what they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "generate_test_support.h"
#include "test_command.h"

namespace plexwright {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";
constexpr int kFrames = 30;

using test::contentsUnder;
using test::expectKept;
using test::lastEntry;

class RunSafetyEndToEnd : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::copy_file(fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini", dir / "Pixenc.ini");
    fs::create_directories(dir / "in" / "seq");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "tmp");
    fs::copy_file(test::fixture("video/video_480i_cbr.m2v"), dir / "in" / "video.vbs");
    fs::copy_file(test::fixture("audio_48k.ac3"), dir / "in" / "in.ac3");
    fs::copy_file(test::fixture("audio_48k.mp2"), dir / "in" / "audio.mpa");
    for (int i = 1; i <= kFrames; ++i)
      test::writeBytes(frame(i), test::targaFrame(720, 480, 24, true, {40, 120, 200}, {230, 230, 230}, 40));
  }
  fs::path frame(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.tga", number);
    return dir / "in" / "seq" / name;
  }
  std::string sequence() const { return frame(1).string() + " format=26"; }
  std::string cli(const std::string &arguments, const std::string &wrapper = "") const {
    return "TMPDIR=" + path("tmp") + " " + wrapper + kCli + " generate " + arguments;
  }
  plextest::CommandResult run(const std::string &arguments) const {
    return plextest::runCommand(cli(arguments) + " 2>&1");
  }
  std::string log() const { return test::readText(dir / "out" / "sPW.log"); }
  // The run's private folder is gone whatever way it ended.
  void expectNoPrivateFolder() const { EXPECT_TRUE(fs::is_empty(dir / "tmp")); }
};

// An import's extraction never replaces a file the command line names later, a link to one, or
// the run's own log: the run is refused before anything is extracted.
TEST_F(RunSafetyEndToEnd, AnImportNeverWritesOverAFileTheRunWasGiven) {
  auto made = run("-o " + path("in/in.mpg") + " " + path("in/video.vbs") + " " + path("in/audio.mpa"));
  ASSERT_EQ(made.status, 0) << made.output;
  fs::create_symlink(path("in/in.ac3"), dir / "out" / "link.vbs");
  const std::string s = "-o " + path("out/s.mpg") + " " + path("in/in.mpg");
  const struct {
    std::string arguments, says;
  } cases[] = {
      {s + " " + path("in/in.ac3"), "The extracted audio " + path("in/in.ac3") + " is the input " +
                                        path("in/in.ac3") + "; the run would write"},
      {s + " video-out=" + path("out/link.vbs") + " audio-out=" + path("out/x.mpa") + " " + path("in/in.ac3"),
       "The extracted video " + path("out/link.vbs") + " is the input " + path("in/in.ac3")},
      {s + " video-out=" + path("out/v.vbs") + " audio-out=" + path("out/sPW.log"),
       "The extracted audio " + path("out/sPW.log") + " is the run log " + path("out/sPW.log")},
  };
  for (const auto &c : cases) {
    const auto before = contentsUnder(dir / "in");
    auto refused = run(c.arguments);
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find(c.says), std::string::npos) << refused.output;
    EXPECT_EQ(contentsUnder(dir / "in"), before) << c.arguments;
    EXPECT_FALSE(fs::exists(dir / "in" / "in.vbs"));
    EXPECT_FALSE(fs::exists(dir / "out" / "s.mpg"));
    EXPECT_NE(lastEntry(log()).find(c.says), std::string::npos) << log();
  }
}

// No output, link or encoded video ever lands on a frame of the sequence.
TEST_F(RunSafetyEndToEnd, NoOutputEverLandsOnAFrame) {
  fs::create_symlink(frame(7), dir / "out" / "s.mpg");
  const auto before = contentsUnder(dir / "in");
  for (const std::string &output : {frame(5).string(), path("out/s.mpg")}) {
    auto refused = run("-o " + output + " " + sequence());
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("of the Targa sequence that starts at " + frame(1).string()),
              std::string::npos)
        << refused.output;
    expectKept(before, contentsUnder(dir / "in"));
  }
  EXPECT_NE(lastEntry(log()).find("The output file " + path("out/s.mpg") + " is frame " + frame(7).string()),
            std::string::npos);

  // An encoded name linked to a frame is passed over.
  fs::remove(dir / "out" / "s.mpg");
  fs::create_symlink(frame(3), dir / "out" / "s.vbs");
  auto whole = run("-o " + path("out/s.mpg") + " " + sequence());
  ASSERT_EQ(whole.status, 0) << whole.output;
  expectKept(before, contentsUnder(dir / "in"));
  EXPECT_GT(fs::file_size(dir / "out" / "s_2.vbs"), 0u);
  EXPECT_EQ(lastEntry(log()).rfind("\r\n\r\nStream " + path("out/s.mpg") + " Complete\r\n", 0), 0u);
}

// The second run of a command, killed before it ends, leaves its own start as the last entry:
// the first run's "Complete" is never the last word on a stream that is not there.
TEST_F(RunSafetyEndToEnd, ARunKilledEarlyLeavesItsOwnLastEntry) {
  const std::string command =
      cli("-o " + path("out/s.mpg") + " " + frame(1).string() + " single frames=600 format=26");
  auto first = plextest::runCommand(command + " 2>&1");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_NE(lastEntry(log()).find(" Complete\r\n"), std::string::npos);
  auto killed = plextest::runCommand(
      command + " >/dev/null 2>&1 & pid=$!; for i in $(seq 3000); do [ \"$(grep -c 'Run begun' " +
      path("out/sPW.log") + ")\" = 2 ] && break; sleep 0.01; done; kill -KILL $pid; wait $pid");
  EXPECT_EQ(killed.status, 137);
  const std::string last = lastEntry(log());
  EXPECT_EQ(last.rfind("\r\n\r\nRun begun ", 0), 0u) << last;
  EXPECT_EQ(last.find("Complete"), std::string::npos) << last;
}

// A frame that cannot be read fails the run; the partly encoded video and the empty stream go, and
// status and log say the output is partial.
TEST_F(RunSafetyEndToEnd, AFailedFrameLeavesNothingThatLooksWhole) {
  fs::remove(frame(4));
  fs::create_directories(frame(4));
  const auto before = contentsUnder(dir / "in");
  auto failed = run("-o " + path("out/s.mpg") + " " + sequence());
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_NE(failed.output.find("Addition of frame 4 to stream failed: Couldn't open source file."),
            std::string::npos);
  EXPECT_NE(failed.output.find("The output stream is partial."), std::string::npos) << failed.output;
  EXPECT_FALSE(fs::exists(dir / "out" / "s.mpg"));
  EXPECT_FALSE(fs::exists(dir / "out" / "s.vbs"));
  EXPECT_EQ(contentsUnder(dir / "in"), before);
  EXPECT_EQ(
      lastEntry(log()),
      "\r\n\r\nStream " + path("out/s.mpg") +
          " is partial: Addition of frame 4 to stream failed: Couldn't open source file.\r\nEmpty stream " +
          path("out/s.mpg") + " removed.\r\nPartly encoded video " + path("out/s.vbs") + " removed.\r\n\r\n");
  expectNoPrivateFolder();
}

// SIGINT, SIGTERM and SIGHUP during encoding are Cancel: the exit status names the signal, nothing
// partial stays, the log says so and the private folder is gone.
TEST_F(RunSafetyEndToEnd, StopSignalsCancelTheRunAndClearUp) {
  const struct {
    const char *name;
    int status;
  } signals[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  const auto before = contentsUnder(dir / "in");
  for (const auto &s : signals) {
    auto stopped = plextest::runCommand(
        cli("-o " + path("out/s.mpg") + " " + frame(1).string() + " single frames=3000 format=26") +
        " >/dev/null 2>&1 & pid=$!; for i in $(seq 3000); do [ -s " + path("out/s.vbs") +
        " ] && break; sleep 0.01; done; kill -" + s.name + " $pid; wait $pid");
    EXPECT_EQ(stopped.status, s.status) << s.name;
    EXPECT_FALSE(fs::exists(dir / "out" / "s.vbs")) << s.name;
    EXPECT_FALSE(fs::exists(dir / "out" / "s.mpg")) << s.name;
    EXPECT_EQ(lastEntry(log()), "\r\n\r\nStream " + path("out/s.mpg") +
                                    " is partial: canceled by user.\r\nEmpty stream " + path("out/s.mpg") +
                                    " removed.\r\nPartly encoded video " + path("out/s.vbs") +
                                    " removed.\r\n\r\n")
        << s.name;
    expectNoPrivateFolder();
  }
  EXPECT_EQ(contentsUnder(dir / "in"), before);
}

// `timeout` sends its signal to the program and then to the program's process group, so the run
// gets it twice within moments: that is still one Cancel, not the second signal that ends at once.
TEST_F(RunSafetyEndToEnd, ASignalSentTwiceAtOnceIsOneCancel) {
  // A large picture, so that the run is still stopping when the second signal comes.
  test::writeBytes(dir / "in" / "big.tga",
                   test::targaFrame(1920, 1080, 24, true, {40, 120, 200}, {230, 230, 230}, 40));
  const auto before = contentsUnder(dir / "in");
  for (int round = 0; round < 3; ++round) {
    auto stopped = plextest::runCommand(
        cli("-o " + path("out/s.mpg") + " " + path("in/big.tga") + " single frames=3000 format=4") +
        " >/dev/null 2>&1 & pid=$!; for i in $(seq 3000); do [ -s " + path("out/s.vbs") +
        " ] && break; sleep 0.01; done; kill -TERM $pid; sleep 0.005; kill -TERM $pid; wait $pid");
    EXPECT_EQ(stopped.status, 143) << round;
    EXPECT_FALSE(fs::exists(dir / "out" / "s.vbs")) << round;
    EXPECT_FALSE(fs::exists(dir / "out" / "s.mpg")) << round;
    EXPECT_EQ(lastEntry(log()), "\r\n\r\nStream " + path("out/s.mpg") +
                                    " is partial: canceled by user.\r\nEmpty stream " + path("out/s.mpg") +
                                    " removed.\r\nPartly encoded video " + path("out/s.vbs") +
                                    " removed.\r\n\r\n")
        << round;
    expectNoPrivateFolder();
  }
  EXPECT_EQ(contentsUnder(dir / "in"), before);
}

// Under a file-size limit the stream's write fails and is reported; the process is not killed.
TEST_F(RunSafetyEndToEnd, AFileSizeLimitIsAWriteError) {
  const auto before = contentsUnder(dir / "in");
  auto limited = plextest::runCommand("ulimit -f 100; " +
                                      cli("-o " + path("out/s.mpg") + " " + path("in/video.vbs")) + " 2>&1");
  EXPECT_EQ(limited.status, 1) << limited.output;
  EXPECT_NE(limited.output.find("Error writing to output file"), std::string::npos) << limited.output;
  EXPECT_EQ(lastEntry(log()).rfind(
                "\r\n\r\nStream " + path("out/s.mpg") + " is partial: writing the output file failed.", 0),
            0u)
      << log();
  // The entry gives the size the partial stream has, not what the multiplexer handed over.
  const auto kept = static_cast<int64_t>(fs::file_size(dir / "out" / "s.mpg"));
  EXPECT_NE(lastEntry(log()).find("\r\nOutput file size = " + std::to_string(kept) + " bytes, " +
                                  std::to_string(kept / 188) + " packets\r\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(contentsUnder(dir / "in"), before);
  expectNoPrivateFolder();
}

// Ctrl-C while a transport stream is taken apart ends the program at once: the extraction cannot
// stop half-way, and its file goes. Here the extraction's file is a pipe the test holds open and
// never reads, so once the pipe is full the signal always finds the extraction at work.
TEST_F(RunSafetyEndToEnd, CtrlCDuringAnImportRemovesTheExtractionsFile) {
  auto made = run("-o " + path("in/in.mpg") + " " + path("in/video.vbs") + " " + path("in/in.ac3"));
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_EQ(mkfifo(path("out/held.vbs").c_str(), 0644), 0);
  const auto before = contentsUnder(dir / "in");
  auto stopped = plextest::runCommand(
      "exec 3<>" + path("out/held.vbs") + "; " +
      cli("-o " + path("out/s.mpg") + " " + path("in/in.mpg") +
          " video=33 video-out=" + path("out/held.vbs")) +
      " >/dev/null 2>&1 & pid=$!; for i in $(seq 3000); do if ls -l /proc/$pid/fd 2>/dev/null | grep -q "
      "in.mpg; "
      "then sleep 0.3; ls -l /proc/$pid/fd 2>/dev/null | grep -q in.mpg && break; fi; sleep 0.01; done; "
      "kill -INT $pid; for i in $(seq 1000); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done; "
      "kill -KILL $pid 2>/dev/null; wait $pid");
  EXPECT_EQ(stopped.status, 130);
  EXPECT_FALSE(fs::exists(dir / "out" / "held.vbs"));
  EXPECT_FALSE(fs::exists(dir / "out" / "s.mpg"));
  EXPECT_EQ(contentsUnder(dir / "in"), before);
  expectNoPrivateFolder();
}

// A FIFO where a frame, an Element file or an import should be is refused at once.
TEST_F(RunSafetyEndToEnd, AFifoNeverBlocksTheRun) {
  fs::remove(frame(3));
  ASSERT_EQ(mkfifo(frame(3).c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(path("in/fifo.ac3").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(path("in/fifo.mpg").c_str(), 0644), 0);
  const auto before = contentsUnder(dir / "in");
  const struct {
    std::string arguments, says;
  } cases[] = {{sequence(), "Couldn't open source file.\nNot a regular file"},
               {path("in/video.vbs") + " " + path("in/fifo.ac3"), "Invalid Audio File"},
               {path("in/fifo.mpg"), "Invalid Transport Stream"}};
  for (const auto &c : cases) {
    auto refused =
        plextest::runCommand(cli("-o " + path("out/s.mpg") + " " + c.arguments, "timeout 60 ") + " 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.output;  // 124: it waited on the FIFO
    EXPECT_NE(refused.output.find(c.says), std::string::npos) << refused.output;
  }
  EXPECT_NE(
      lastEntry(log()).find("is partial: Addition of frame 3 to stream failed: Couldn't open source file."),
      std::string::npos)
      << log();
  EXPECT_EQ(contentsUnder(dir / "in"), before);
}

// A FIFO where the run writes (the stream, its log, the encoded video, the settings copy) has no
// reader: opening it would wait for ever, and a stop signal could not end the wait. The run fails
// instead, and the FIFO stays the user's.
TEST_F(RunSafetyEndToEnd, AFifoWhereTheRunWritesNeverBlocksIt) {
  const auto before = contentsUnder(dir / "in");
  const struct {
    const char *fifo;
    std::string arguments;
  } cases[] = {{"s.mpg", path("in/in.ac3")},
               {"sPW.log", path("in/in.ac3")},
               {"Pixenc.ini", path("in/in.ac3")},
               {"s.vbs", sequence()}};
  for (const auto &c : cases) {
    for (const auto &entry : fs::directory_iterator(dir / "out")) fs::remove(entry.path());
    ASSERT_EQ(mkfifo(path(std::string("out/") + c.fifo).c_str(), 0644), 0) << c.fifo;
    auto run = plextest::runCommand(cli("-o " + path("out/s.mpg") + " " + c.arguments, "timeout -k 2 20 ") +
                                    " 2>&1");
    EXPECT_EQ(run.status, 1) << c.fifo << ": " << run.output;  // 124 or 137: it waited on the FIFO
    EXPECT_TRUE(fs::is_fifo(dir / "out" / c.fifo)) << c.fifo;
    expectNoPrivateFolder();
  }
  EXPECT_EQ(contentsUnder(dir / "in"), before);
}

}  // namespace
}  // namespace plexwright
