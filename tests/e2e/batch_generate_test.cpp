// scripts/batch-generate.sh on manifests as people write them: indented lines, tabs and the CR LF
// endings of editors on other systems. Every job runs and ends whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";
const std::string kScript = std::string(PLEXWRIGHT_SOURCE_DIR) + "/scripts/batch-generate.sh";

class BatchGenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plexwright-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::copy_file(std::string(PLEXWRIGHT_FIXTURES) + "/video/video_480i_cbr.m2v", dir / "clip.vbs");
    fs::copy_file(std::string(PLEXWRIGHT_FIXTURES) + "/audio_48k.ac3", dir / "clip.ac3");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  // One job writing `output` from the video and the AC-3 file.
  std::string job(const std::string &output) const {
    return "plexwright-cli generate -o " + path(output) + " " + path("clip.vbs") + " " + path("clip.ac3");
  }
  plextest::CommandResult run(const std::string &manifestText) const {
    std::ofstream(dir / "jobs.txt", std::ios::binary) << manifestText;
    return plextest::runCommand("cd " + dir.string() + " && PLEXWRIGHT_ROOT=" + dir.string() +
                                " PLEXWRIGHT_CLI=" + kCli + " " + kScript + " -j 2 --joblog " +
                                path("jobs.log") + " " + path("jobs.txt") + " 2>&1");
  }

  fs::path dir;
};

TEST_F(BatchGenerate, IndentedAndCrLfLinesRunAsTheyRead) {
  if (!plextest::haveTool("parallel")) GTEST_SKIP() << "GNU parallel not installed";
  const std::string manifest =
      "# jobs\r\n"
      "  " +
      job("spaces.mpg") +
      "\r\n"
      "\t" +
      job("tab.mpg") +
      "  \r\n"
      "   # an indented comment\r\n"
      "\r\n" +
      job("plain.mpg") + "\n";
  auto result = run(manifest);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("command not found"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Unsupported File Type"), std::string::npos) << result.output;
  for (const char *name : {"spaces.mpg", "tab.mpg", "plain.mpg"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name << "\n" << result.output;
    EXPECT_NE(result.output.find("Stream " + path(name) + " Complete"), std::string::npos) << name;
  }
  // Three jobs in the joblog (a header and a line each), every one with exit value 0.
  auto log = plextest::runCommand("awk -F'\\t' 'NR > 1 { print $7 }' " + path("jobs.log"));
  EXPECT_EQ(log.output, "0\n0\n0\n");
}

}  // namespace
