// plexwright-cli generate's element options: PIDs are reported as given and checked by the rule of
// the dialog they stand for, and a file that is not there is named as missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "test_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";

class CliOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plexwright-cli-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::copy_file(std::string(PLEXWRIGHT_FIXTURES) + "/inspect/shot_00000.tga", dir / "shot_00000.tga");
    fs::copy_file(std::string(PLEXWRIGHT_FIXTURES) + "/data_packets.ts", dir / "in.mpg");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  plextest::CommandResult generate(const std::string &elements) const {
    return plextest::runCommand("cd " + dir.string() + " && PLEXWRIGHT_ROOT=" + dir.string() + " " + kCli +
                                " generate -o " + path("out.mpg") + " " + elements + " 2>&1");
  }

  fs::path dir;
};

// A Targa Element's PID is one the stream can carry (16..8190), quoted as typed: 73761 once came out
// as "PID 8225", its low 16 bits.
TEST_F(CliOptions, TargaPidOutsideTheElementRangeIsRefusedAsGiven) {
  const struct {
    const char *pid;
    const char *message;
  } cases[] = {
      {"73761", "pid=73761: Please enter an integer between 16 and 8190."},
      {"8191", "pid=8191: Please enter an integer between 16 and 8190."},
      {"15", "pid=15: Please enter an integer between 16 and 8190."},
      {"x", "Please enter a positive integer."},
  };
  for (const auto &c : cases) {
    auto run = generate(path("shot_00000.tga") + " single pid=" + c.pid);
    EXPECT_EQ(run.status, 2) << c.pid << "\n" << run.output;
    EXPECT_NE(run.output.find(std::string("shot_00000.tga: ") + c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("8225"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir / "out.mpg")) << c.pid;
  }
}

// The PIDs to extract from a transport stream follow the Transport Stream dialog (1..65535): video=0
// took the PAT apart as if it were video.
TEST_F(CliOptions, ImportPidsFollowTheTransportStreamDialog) {
  const struct {
    const char *option;
    const char *message;
  } cases[] = {
      {"video=0", "video=0: Please enter an integer between 1 and 65535."},
      {"audio=65536", "audio=65536: Please enter an integer between 1 and 65535."},
      {"video=-1", "video=-1: Please enter an integer between 1 and 65535."},
      {"audio=ten", "audio=ten: Please enter an integer."},
  };
  for (const auto &c : cases) {
    auto run = generate(path("in.mpg") + " " + c.option);
    EXPECT_EQ(run.status, 2) << c.option << "\n" << run.output;
    EXPECT_NE(run.output.find(std::string("in.mpg: ") + c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir / "in.vbs")) << c.option;
    EXPECT_FALSE(fs::exists(dir / "in.ac3")) << c.option;
  }
}

TEST_F(CliOptions, AMissingFileIsSaidNotToExist) {
  for (const char *name : {"gone.vbs", "gone.ac3", "gone.mpa", "gone.mpg"}) {
    auto run = generate(path(name));
    EXPECT_EQ(run.status, 1) << name << "\n" << run.output;
    EXPECT_NE(run.output.find("The file " + path(name) + " does not exist."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Invalid"), std::string::npos) << run.output;
  }
}

}  // namespace
