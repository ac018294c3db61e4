// "plexwright-cli inspect" on the fixtures prints the rows and messages the wizard's Add gives.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_command.h"
#include "test_files.h"

namespace plexwright {
namespace {

struct CliResult {
  int status;
  std::string out;
  std::string notes;
};

std::string quoted(const std::string &text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// Runs the program in directory with the arguments; captures standard output and error.
CliResult runCli(const test::TempDir &dir, const std::vector<std::string> &arguments) {
  // The system root goes into the directory too, so the user's own is never touched.
  // A run that waits for ever ends at the time limit with status 124.
  std::string command = "cd " + quoted(dir.path()) + " && PLEXWRIGHT_ROOT=" + quoted(dir.file("root")) +
                        " timeout 60 " + quoted(PLEXWRIGHT_CLI);
  for (const std::string &argument : arguments) command += " " + quoted(argument);
  command += " 2>" + quoted(dir.file("notes.txt"));
  plextest::CommandResult run = plextest::runCommand(command);
  CliResult result{run.status, run.output, {}};
  std::ifstream notes(dir.file("notes.txt"));
  std::stringstream text;
  text << notes.rdbuf();
  result.notes = text.str();
  return result;
}

void copyFixture(const test::TempDir &dir, const std::string &fixture, const std::string &name) {
  std::filesystem::copy_file(test::fixture(fixture), dir.file(name));
}

constexpr const char *kHeader = "File Name\tType\tLength\tPID\tFormat\tBitrate\n";

TEST(CliInspect, ListsEachFileAsTheWizardDoes) {
  test::TempDir dir;
  copyFixture(dir, "inspect/video_1088i_16x9.mpv", "hd.mpv");
  copyFixture(dir, "video_480i.m2v", "clip.vbs");
  copyFixture(dir, "audio_48k.mp2", "tone.mpa");
  copyFixture(dir, "audio_48k.ac3", "tone.ac3");
  copyFixture(dir, "video_mpeg1.m1v", "old.mpv");
  copyFixture(dir, "video_480i.m2v", "clip.Mpg");
  copyFixture(dir, "audio_48k.ac3", "fake.mpa");
  copyFixture(dir, "data_packets.ts", "show.MPG");
  copyFixture(dir, "inspect/program_stream.mpg", "program.mpg");
  copyFixture(dir, "inspect/audio_eac3.ac3", "surround.ac3");

  const CliResult r =
      runCli(dir, {"inspect", "hd.mpv", "clip.vbs", "tone.mpa", "tone.ac3", "old.mpv", "clip.Mpg", "fake.mpa",
                   "show.MPG", "program.mpg", "surround.ac3", "gone.vbs"});
  // PIDs count on across files as in one wizard session: video from 33, audio from 36.
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "hd.mpv\tVideo\t00:00:00.01\t33\t1080i 16:9 @ 29.97fps\t19.4 Mbps\n"
                       "The Plexwright: A non-standard element was added.  Although you may see unexpected "
                       "\nfile statistics such as file length, I'll attempt to multiplex it.\n"
                       "clip.vbs\tVideo\t00:00:02.11\t34\tBased on Video\t1.5 Mbps\n"
                       "tone.mpa\tAudio\t00:00:03.00\t36\tMPEG1 Layer 2 Audio\t192.0 kbps\n"
                       "tone.ac3\tAudio\t--:--:--\t37\tDolby Digital\t-----\n"
                       "The Plexwright: Invalid Video File\n"
                       "The Plexwright: Unsupported File Type\n"
                       "The Plexwright: Invalid Audio File\n"
                       "The Plexwright: Invalid Transport Stream\n"
                       "The Plexwright: Invalid Audio File\n"  // E-AC-3
                       "The Plexwright: The file gone.vbs does not exist.\n");
  EXPECT_EQ(r.status, 1);  // not every file gave a row
  // The transport stream opens the Transport Stream dialog, whose start values extract nothing.
  EXPECT_NE(r.notes.find("Transport Stream Dialog: video PID 33 to show.vbs, audio PID 36 to show.ac3"),
            std::string::npos)
      << r.notes;
  EXPECT_FALSE(std::filesystem::exists(dir.file("show.vbs")));
}

TEST(CliInspect, FormatsOfTheHighLevelFixtures) {
  test::TempDir dir;
  const CliResult r = runCli(dir, {"inspect", test::fixture("inspect/video_576i_16x9.mpv"),
                                   test::fixture("inspect/video_576i_4x3.mpv")});
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "video_576i_16x9.mpv\tVideo\t00:00:00.00\t33\t576i 16:9 @ 25fps\t15.0 Mbps\n"
                       "video_576i_4x3.mpv\tVideo\t00:00:00.00\t34\t576i 4:3 @ 25fps\t15.0 Mbps\n");
  EXPECT_EQ(r.status, 0);
}

// A Targa file gets the Targa Information dialog's start values; the user's encoder settings file
// is left as it was (the dialog's values go to a scratch copy).
TEST(CliInspect, TargaRowLeavesTheSettingsFileAlone) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("root"));
  const std::string settings = dir.file("root/Pixenc.ini");
  std::filesystem::copy_file(std::string(PLEXWRIGHT_SOURCE_DIR) + "/resources/Pixenc.ini", settings);
  const auto before = std::filesystem::last_write_time(settings);
  const auto size = std::filesystem::file_size(settings);

  const CliResult r = runCli(dir, {"inspect", test::fixture("inspect/shot_00000.tga")});
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "shot_00000.tga\t30 Targas\t00:00:01.00\t33\t480i 4:3 @ 29.97fps\t30.0 Mbps\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::filesystem::last_write_time(settings), before);
  EXPECT_EQ(std::filesystem::file_size(settings), size);
}

// Files that are not regular files, under every name the Add dispatches on: each is refused with its
// family's message, and none is waited on.
TEST(CliInspect, SpecialFilesAreRefusedWithoutWaiting) {
  test::TempDir dir;
  const std::vector<std::string> names = {"x.vbs", "x.mpa", "x.ac3", "x.mpg", "x.tga"};
  const std::string refusals =
      "The Plexwright: Invalid Video File\n"
      "The Plexwright: Invalid Audio File\n"
      "The Plexwright: Invalid Audio File\n"
      "The Plexwright: Invalid Transport Stream\n";
  struct Case {
    const char *folder;
    std::string targaText;  // the system's text after "Couldn't open source file.\n"
  };
  const Case cases[] = {{"fifo", "Not a regular file"}, {"folder", "Is a directory"}};
  for (const Case &c : cases) {
    std::filesystem::create_directory(dir.file(c.folder));
    std::vector<std::string> arguments = {"inspect"};
    for (const std::string &name : names) {
      const std::string path = dir.file(std::string(c.folder) + "/" + name);
      if (std::string(c.folder) == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      } else {
        std::filesystem::create_directory(path);
      }
      arguments.push_back(path);
    }
    const CliResult r = runCli(dir, arguments);
    EXPECT_EQ(r.status, 1) << c.folder;
    EXPECT_EQ(r.out, std::string(kHeader) + refusals + "The Plexwright: Couldn't open source file.\n" +
                         c.targaText + "\n")
        << c.folder;
  }
}

TEST(CliInspect, AudioFrameRateOption) {
  test::TempDir dir;
  copyFixture(dir, "audio_44k.mp2", "tone.abs");
  // 3.004 s: the fraction is 0.12 frames at 30 frames/s, 4 "frames" at 1000.
  EXPECT_EQ(runCli(dir, {"inspect", "tone.abs"}).out,
            std::string(kHeader) + "tone.abs\tAudio\t00:00:03.00\t36\tMPEG1 Layer 2 Audio\t192.0 kbps\n");
  EXPECT_EQ(runCli(dir, {"inspect", "--audio-frame-rate", "1000", "tone.abs"}).out,
            std::string(kHeader) + "tone.abs\tAudio\t00:00:03.04\t36\tMPEG1 Layer 2 Audio\t192.0 kbps\n");

  const CliResult bad = runCli(dir, {"inspect", "--audio-frame-rate", "0", "tone.abs"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.notes.find("Please enter an integer between 1 and 65535."), std::string::npos);
  EXPECT_EQ(runCli(dir, {"inspect"}).status, 2);
}

// Inspection never needs the encoder: the program runs without loading it (and libavcodec with it),
// a Targa sequence included. The dynamic loader's own log lists every library it opens.
TEST(CliInspect, RunsWithoutLoadingTheEncoder) {
  test::TempDir dir;
  copyFixture(dir, "video_480i.m2v", "clip.vbs");
  const std::string command = "cd " + quoted(dir.path()) + " && PLEXWRIGHT_ROOT=" + quoted(dir.file("root")) +
                              " LD_DEBUG=libs timeout 60 " + quoted(PLEXWRIGHT_CLI) + " inspect clip.vbs " +
                              quoted(test::fixture("inspect/shot_00000.tga")) + " 2>&1";
  plextest::CommandResult run = plextest::runCommand(command);
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("libplexcore"), std::string::npos) << "no loader log:\n" << run.output;
  EXPECT_EQ(run.output.find("libpixenc"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("libavcodec"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace plexwright
