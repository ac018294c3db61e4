/*
 * Pins down what a run log puts in its file and what it shows in a message box, using a scratch
 * folder and a scripted UI that collects the boxes. The fixture fills in the settings and the
 * tests switch the verbose flag after the log is built, so the log must look at both at each call
 * rather than keep copies. The entry texts for multiplexer errors and warnings are checked apart
 * from that, as plain strings.
 */
#include "generate/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "generate_test_support.h"
#include "platform/scripted_ui.h"

namespace plexwright {
namespace {

using test::readText;

class RunLogTest : public test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    settings.outputDirectory = dir.string() + "/";
    settings.logFileName = "clipPW.log";
  }
  std::string logText() const { return readText(dir / "clipPW.log"); }

  ScriptedUi ui;
  AppSettings settings;
  bool verbose = false;
  // Members are built in declaration order, so the log has to come after the three it is given.
  RunLog log{ui, settings, verbose};
};

TEST_F(RunLogTest, PathIsTheOutputDirectoryAndTheLogName) {
  EXPECT_EQ(log.path(), dir.string() + "/clipPW.log");
}

TEST_F(RunLogTest, VerboseOffWritesOnlyWhatMustAlwaysBeWritten) {
  log.Write("Video Encoding Begun...\r\n");
  log.Write("Mux initialization failed\n", true);
  // The second argument asks for a box, the third for a log entry even with verbose off. The three
  // calls leave nothing, a box alone, and a box with an entry.
  log.Write("Addition of frame 3 to stream failed: Couldn't open source file.\r\nStopping Process.\r\n", true,
            true);
  EXPECT_EQ(logText(),
            "Addition of frame 3 to stream failed: Couldn't open source file.\r\nStopping Process.\r\n");
  ASSERT_EQ(ui.messageTexts().size(), 2u);
  EXPECT_EQ(ui.messageTexts()[0], "Mux initialization failed\n");
}

TEST_F(RunLogTest, VerboseOnWritesEveryTextByteForByte) {
  verbose = true;
  log.Write("Video Encoding Begun...\r\n");
  log.Write("Encoded 1 of 30 frames...\r\n");
  log.Write("Mux initialization failed\n", true);
  EXPECT_EQ(logText(), "Video Encoding Begun...\r\nEncoded 1 of 30 frames...\r\nMux initialization failed\n");
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Mux initialization failed\n"});
}

TEST_F(RunLogTest, EntriesAccumulateAcrossRuns) {
  test::writeText(dir / "clipPW.log", "earlier run\r\n");
  // Verbose is off here: append writes its entry regardless of the flag.
  ASSERT_TRUE(log.append("summary\r\n"));
  EXPECT_EQ(logText(), "earlier run\r\nsummary\r\n");
}

TEST_F(RunLogTest, AnUnopenableLogIsReportedAndTheEntryLost) {
  settings.outputDirectory = dir.string() + "/missing/";
  EXPECT_FALSE(log.append("summary"));
  ASSERT_EQ(ui.messageTexts().size(), 1u);
  EXPECT_EQ(ui.messageTexts()[0], "Couldn't open log file: No such file or directory");
  // The entries after it are lost as well, without a box each.
  verbose = true;
  log.Write("Adding Audio Stream...\r\n");
  EXPECT_FALSE(log.append("summary"));
  EXPECT_EQ(ui.messageTexts().size(), 1u);
}

struct EntryCase {
  bool error;
  int code;
  const char *header;
  const char *message;
  const char *extra;
  const char *expected;
};

TEST(MuxEntryTest, ErrorAndWarningEntriesTrimLineFeedsAndEndEachPart) {
  // Each part, null or not, adds a CR. An LF follows it only before a message or extra that is
  // present, and at the very end, so three nulls give \r\r\r\n and a missing extra gives \r\r\n.
  // In these cases only code 26 is marked minor, and the header of warning 10 follows its number
  // without a separator.
  const EntryCase cases[] = {
      {true, 45, "Packet 12, time 0.50:\n", "Bad thing.\n", "more\n",
       "Mux Error:45 \rPacket 12, time 0.50:\r\nBad thing.\r\nmore\r\n"},
      {true, 35, "H\n\n", "M", nullptr, "Mux Error:35 \rH\r\nM\r\r\n"},
      {false, 26, "Packet 7:\n", "vbv_delay off.\n", nullptr,
       "Mux Warning:26(minor warning) \rPacket 7:\r\nvbv_delay off.\r\r\n"},
      {false, 10, "Packet 7:\n", "late.\n", nullptr, "Mux Warning:10Packet 7:\r\nlate.\r\r\n"},
      {false, 10, nullptr, nullptr, nullptr, "Mux Warning:10\r\r\r\n"},
  };
  for (const EntryCase &c : cases) {
    std::string entry = c.error ? muxErrorEntry(c.code, c.header, c.message, c.extra)
                                : muxWarningEntry(c.code, c.header, c.message, c.extra);
    EXPECT_EQ(entry, c.expected) << c.code;
  }
}

}  // namespace
}  // namespace plexwright
