// plexwright-cli generate --project: a saved project runs in a batch; a project it cannot use is
// refused before anything is written, with the reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_command.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch folder holding one video and one AC-3 fixture, writes project files
// beside them, and runs the real command-line program there through a shell. The tests judge it
// from outside: by exit status, by the text it prints, and by whether the output stream exists and
// what bytes it holds.
const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";

class CliProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/plexwright-cli-project-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::copy_file(std::string(PLEXWRIGHT_FIXTURES) + "/video_480i.m2v", dir / "clip.mpv");
    fs::copy_file(std::string(PLEXWRIGHT_FIXTURES) + "/audio_48k.ac3", dir / "sound.ac3");
  }
  void TearDown() override {
    // With an error_code, a failed cleanup does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  void write(const std::string &name, const std::string &text) const {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // command reads it.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  plextest::CommandResult run(const std::string &arguments) const {
    // The cd lets arguments name files relative to the scratch folder; 2>&1 puts error messages
    // into the output that the tests search.
    return plextest::runCommand("cd " + dir.string() + " && PLEXWRIGHT_ROOT=" + dir.string() + " " + kCli +
                                " generate " + arguments + " 2>&1");
  }
  // A hand-written project of the two fixtures, their paths taken from the project's folder.
  std::string project(const std::string &output, const std::string &audio = "sound.ac3") const {
    return "[Project]\nformat=1\noutput=" + output +
           "\ntermination=off\n[Program]\n[Element]\nkind=video\npath=clip.mpv\npid=33\nbitrate=1500000\n"
           "frame-rate=29.97\nduration=2.1\n[Element]\nkind=ac3\npath=" +
           audio + "\npid=36\n";
  }

  fs::path dir;
};

TEST_F(CliProject, AHandWrittenProjectRunsLikeTheSameElementsOnTheCommandLine) {
  write("show.pwp", project(path("show.mpg")));
  auto byProject = run("--project show.pwp");
  ASSERT_EQ(byProject.status, 0) << byProject.output;
  ASSERT_TRUE(fs::exists(dir / "show.mpg"));
  auto byElements = run("-o " + path("elements.mpg") + " clip.mpv sound.ac3");
  ASSERT_EQ(byElements.status, 0) << byElements.output;
  std::ifstream a(dir / "show.mpg", std::ios::binary), b(dir / "elements.mpg", std::ios::binary);
  const std::string first{std::istreambuf_iterator<char>(a), {}},
      second{std::istreambuf_iterator<char>(b), {}};
  // Two empty files would also compare equal, so first require more than 50 transport packets of
  // 188 bytes, 9400 bytes.
  EXPECT_GT(first.size(), 188u * 50);
  // A plain bool keeps a mismatch from printing both binary streams.
  EXPECT_TRUE(first == second);
}

TEST_F(CliProject, UnusableProjectsAreRefusedBeforeAnythingIsWritten) {
  write("gone.pwp", project(path("out.mpg"), "missing.ac3"));
  write("broken.pwp", "[Project]\nformat=1\noutput=out.mpg\n[Program]\n[Element]\nkind=video\npid=9999\n");
  write("empty.pwp", "[Project]\nformat=1\noutput=" + path("out.mpg") + "\n[Program]\n");
  // This project is usable, so its case below fails only because of the extra clip.mpv argument.
  write("show.pwp", project(path("out.mpg")));
  // Status 1 goes with a project that cannot be used, 2 with a wrongly formed command line.
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"--project gone.pwp", 1,
       "The project gone.pwp names files that are not there:\n    missing.ac3\nThe project was not opened."},
      {"--project broken.pwp", 1,
       "The project file broken.pwp cannot be read: line 7: pid: expected a whole number from 0 to 8191"},
      {"--project none.pwp", 1, "Couldn't open the project file none.pwp: No such file or directory"},
      {"--project empty.pwp", 1, "the project empty.pwp holds no Element"},
      {"--project show.pwp clip.mpv", 2, "--project takes its Elements from the project; name no ELEMENT"},
      {"--project", 2, "--project needs the project file"},
  };
  for (const auto &c : cases) {
    auto result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
    // The cases share one folder, so an out.mpg left by one would fail the later ones too.
    EXPECT_FALSE(fs::exists(dir / "out.mpg")) << c.arguments;
  }
}

}  // namespace
