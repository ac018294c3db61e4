// The console programs pass their arguments to the library and turn its result into the
// exit status: 0 for 0, the magnitude of a negative result otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tool_test_support.h"

using namespace estools_test;

namespace {

std::string program(const std::string &name) {
  const char *dir = std::getenv("PLEXWRIGHT_BINARY_DIR");
  return std::string(dir != nullptr ? dir : PLEXWRIGHT_BINARY_DIR) + "/tools/" + name + "/" + name;
}

int exitStatus(const std::string &command) {
  const int status = std::system((command + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConsolePrograms, ExitStatusFollowsTheResult) {
  TempDir dir;
  const std::string out = dir.path("out");
  struct Case {
    std::string command;
    int status;
  };
  const Case cases[] = {
      {program("mp2demux") + " --help", 0},
      {program("mp2demux") + " '" + toolFixture("ts188_av.ts") + "' '" + out + "' 0x21", 0},
      {program("mp2demux"), 2},
      {program("mp2demux") + " '" + toolFixture("ts188_av.ts") + "' '" + out + "' 9000", 8},
      {program("mp2dur") + " --help", 0},
      {program("mp2dur") + " '" + fixture("audio_48k.ac3") + "'", 0},
      {program("mp2dur") + " '" + fixture("data_packets.ts") + "'", 4},
      {program("cut2seq") + " --help", 0},
      {program("cut2seq") + " '" + fixture("video_480i.m2v") + "' '" + out + "'", 0},
      {program("cut2seq") + " '" + dir.path("missing") + "' '" + out + "'", 3},
  };
  for (const Case &c : cases) EXPECT_EQ(exitStatus(c.command), c.status) << c.command;
}

TEST(ConsolePrograms, FifoInputIsRefusedWithoutWaitingForAWriter) {
  // Nothing ever writes the FIFO: a tool that opened it for reading would wait for ever, so each
  // runs under a time limit (status 124 when it is reached).
  TempDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = dir.path("out");
  struct Case {
    std::string command;
    int status;
  };
  const Case cases[] = {
      {program("mp2demux") + " '" + fifo + "' '" + out + "' 0x21", 4},
      {program("mp2dur") + " '" + fifo + "'", 3},
      {program("cut2seq") + " '" + fifo + "' '" + out + "'", 3},
  };
  for (const Case &c : cases) EXPECT_EQ(exitStatus("timeout 20 " + c.command), c.status) << c.command;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ConsolePrograms, FifoOutputWithoutAReaderIsRefusedWithoutWaiting) {
  // Nothing ever reads the FIFO: a tool that opened it for writing would wait for ever (status 124,
  // or 137 once the limit's kill follows).
  TempDir dir;
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string command;
    int status;
  };
  const Case cases[] = {
      {program("mp2demux") + " '" + toolFixture("ts188_av.ts") + "' '" + fifo + "' 0x21", 5},
      {program("cut2seq") + " '" + fixture("video_480i.m2v") + "' '" + fifo + "'", 4},
  };
  for (const Case &c : cases) EXPECT_EQ(exitStatus("timeout -k 2 20 " + c.command), c.status) << c.command;
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(ConsolePrograms, MessagesGoToStandardOutput) {
  TempDir dir;
  const std::string log = dir.path("log");
  std::system(
      (program("mp2dur") + " '" + toolFixture("video_30fps_300.m2v") + "' > '" + log + "' 2>/dev/null")
          .c_str());
  const Bytes text = readBytes(log);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "Stream Duration (HH:MM:SS.fraction)= 00:00:10.00\n or (HH:MM:SS:FF) =  00:00:10:00\n");
}

}  // namespace
