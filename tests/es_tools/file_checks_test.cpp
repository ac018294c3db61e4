// What the three tools do with inputs that are not ordinary readable files, and with an output
// that is the input itself under another name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "plexcore.h"
#include "tool_test_support.h"

using namespace estools_test;

namespace {

// These lines start the expected output of cut2seq in its failure cases too, so the error texts in
// the table are built as this banner plus the message and compared whole.
const std::string kCutBanner =
    "plexcore - Plexwright transport stream multiplexer library\n"
    "Video Elementary Stream Prep Tool\n"
    "Copyright (c) the Plexwright developers\n";

// One tool as the cases call it: the input, the output, and the texts of its open and read errors.
struct Tool {
  const char *name;
  ToolEntry entry;
  std::string fixture;  // an input the tool handles without complaint
  // Builds the argument list from the two paths. Tools differ in how many arguments they take, so
  // a test passes both paths and the table decides what is used.
  std::function<std::vector<std::string>(const std::string &in, const std::string &out)> arguments;
  // Expected both when the input cannot be opened and when reading it fails. The two faults share
  // one result, so the text alone tells them apart.
  int32_t inputOpenResult;
  std::function<std::string(const std::string &in)> inputOpenText;
  std::function<std::string(const std::string &in)> readErrorText;
  int32_t outputOpenResult;  // 0 for a tool without an output
  std::function<std::string(const std::string &out)> outputOpenText;
};

// mp2dur prints its usage after an open or read error as well, so this text is part of both
// expected messages.
const std::string kDurationUsage =
    "\nUsage: mp2dur <elementary stream file>\n"
    "  Prints the duration of an MPEG video, MPEG audio or AC-3 elementary stream.\n"
    "  Returns 0 on success, a negative code on failure.\n";

// The entries are positional and follow the field order of Tool. Adding or moving a field means
// changing each entry here.
std::vector<Tool> tools() {
  return {
      {"mp2demux", mp2demux, toolFixture("ts188_av.ts"),
       [](const std::string &in, const std::string &out) {
         // A PID that ts188_av.ts carries, so the ID itself gives no reason for a failure and the
         // file under test decides the result.
         return std::vector<std::string>{in, out, "0x21"};
       },
       -4, [](const std::string &in) { return "\nError:  Could not open input file " + in + "\n"; },
       [](const std::string &in) { return "\nError: Could not read input file " + in + "\n"; }, -5,
       [](const std::string &out) { return "\nError: cannot open output file '" + out + "'\n"; }},
      {"cut2seq", cut2seq, fixture("video_480i.m2v"),
       [](const std::string &in, const std::string &out) {
         return std::vector<std::string>{in, out};
       },
       -3, [](const std::string &) { return kCutBanner + "\nInput file open error\n"; },
       [](const std::string &) { return kCutBanner + "\nInput file read error\n"; }, -4,
       [](const std::string &) { return kCutBanner + "\nOutput file open error\n"; }},
      {"mp2dur", mp2dur, fixture("audio_48k.ac3"),
       [](const std::string &in, const std::string &) { return std::vector<std::string>{in}; }, -3,
       [](const std::string &in) {
         return "\nError: Could not open input elementary file " + in + "\n" + kDurationUsage;
       },
       [](const std::string &in) {
         return "\nError: Could not read input elementary file " + in + "\n" + kDurationUsage;
       },
       0, nullptr},
  };
}

// A directory can exist and be readable, so a test for existence would let it through.
TEST(ToolInputs, DirectoryIsRefusedAsAnInputThatCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("folder"));
  for (const Tool &tool : tools()) {
    const ToolRun run = runTool(tool.entry, tool.arguments(dir.path("folder"), dir.path("out")));
    EXPECT_EQ(run.result, tool.inputOpenResult) << tool.name;
    EXPECT_EQ(run.output, tool.inputOpenText(dir.path("folder"))) << tool.name;
    // The refusal has to come before the output is opened, or an empty file would be left behind.
    // The folder is shared by the loop, so a file left by one tool also fails the check for the
    // next.
    EXPECT_FALSE(std::filesystem::exists(dir.path("out"))) << tool.name;
  }
}

TEST(ToolInputs, ReadErrorIsAnErrorAndNotTheEndOfTheInput) {
  // A regular file whose every read fails (the process's memory at address 0, never mapped).
  const std::string unreadable = "/proc/self/mem";
  // The file has to pass as regular, otherwise the tools could refuse it by its kind and the read
  // error would never be reached.
  ASSERT_TRUE(std::filesystem::is_regular_file(unreadable));
  TempDir dir;
  for (const Tool &tool : tools()) {
    const ToolRun run = runTool(tool.entry, tool.arguments(unreadable, dir.path("out")));
    // A tool that took the failed read for the end of the input would report an empty stream, or
    // success, instead of this result.
    EXPECT_EQ(run.result, tool.inputOpenResult) << tool.name;
    EXPECT_EQ(run.output, tool.readErrorText(unreadable)) << tool.name;
  }
}

TEST(ToolInputs, FileWithoutReadPermissionCannotBeOpened) {
  if (geteuid() == 0) return;  // root reads it anyway; the directory and read-error cases still hold
  TempDir dir;
  for (const Tool &tool : tools()) {
    // The locked file of the previous tool is still there, so the copy has to be allowed to
    // replace it.
    std::filesystem::copy_file(tool.fixture, dir.path("locked"),
                               std::filesystem::copy_options::overwrite_existing);
    chmod(dir.path("locked").c_str(), 0);
    const ToolRun run = runTool(tool.entry, tool.arguments(dir.path("locked"), dir.path("out")));
    EXPECT_EQ(run.result, tool.inputOpenResult) << tool.name;
    EXPECT_EQ(run.output, tool.inputOpenText(dir.path("locked"))) << tool.name;
    // Gives back write permission, without which the next round's copy over this file would fail.
    chmod(dir.path("locked").c_str(), 0600);
  }
}

// Opening an output normally truncates it, which would destroy the input before a byte was read.
// Each spelling reaches the same file by another route, so comparing the two path strings would
// catch SamePath and miss the others.
TEST(ToolOutputs, OutputThatIsTheInputIsRefusedBeforeItIsEmptied) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("sub"));
  struct Spelling {
    const char *name;
    // Makes the output name for the input at `in`.
    std::function<std::string(const std::string &in)> make;
  };
  const Spelling spellings[] = {
      {"SamePath", [](const std::string &in) { return in; }},
      {"OtherSpelling", [&](const std::string &) { return dir.path("sub/../in"); }},
      {"HardLink",
       [&](const std::string &in) {
         // A hard link is a second directory entry for the same file, with no link to follow.
         // Resolving both paths to a canonical form still gives two different names.
         std::filesystem::create_hard_link(in, dir.path("hard"));
         return dir.path("hard");
       }},
      {"SymbolicLink",
       [&](const std::string &in) {
         std::filesystem::create_symlink(in, dir.path("soft"));
         return dir.path("soft");
       }},
      {"LinkToALink",
       [&](const std::string &) {
         // The chain is second to first to in, so following a single link is not enough to arrive
         // at the input.
         std::filesystem::create_symlink(dir.path("in"), dir.path("first"));
         std::filesystem::create_symlink(dir.path("first"), dir.path("second"));
         return dir.path("second");
       }},
  };
  for (const Tool &tool : tools()) {
    // mp2dur writes no output file, so there is nothing to collide with its input.
    if (tool.outputOpenResult == 0) continue;
    const Bytes original = readBytes(tool.fixture);
    for (const Spelling &spelling : spellings) {
      // Creating a link fails when its name is taken, so those of the previous round go first.
      // Removing a link leaves the input itself in place.
      for (const char *name : {"hard", "soft", "first", "second"}) std::filesystem::remove(dir.path(name));
      // Restored for each spelling, so that one run that damages the input does not make the
      // following ones fail too.
      writeBytes(dir.path("in"), original);
      const std::string out = spelling.make(dir.path("in"));
      const ToolRun run = runTool(tool.entry, tool.arguments(dir.path("in"), out));
      EXPECT_EQ(run.result, tool.outputOpenResult) << tool.name << " " << spelling.name;
      // Where the message names the output, it is the name as given on the command line, not the
      // file it resolves to.
      EXPECT_EQ(run.output, tool.outputOpenText(out)) << tool.name << " " << spelling.name;
      EXPECT_TRUE(readBytes(dir.path("in")) == original) << tool.name << " " << spelling.name;
    }
  }
}

TEST(ToolOutputs, CopyOfTheInputIsAnOrdinaryOutput) {
  // Same bytes, another file: written as usual.
  TempDir dir;
  std::filesystem::copy_file(fixture("video_480i.m2v"), dir.path("in"));
  std::filesystem::copy_file(fixture("video_480i.m2v"), dir.path("out"));
  // The refusal depends on file identity and not on content. The video begins with a sequence
  // header, so nothing is cut and the output equals the whole input.
  EXPECT_EQ(runTool(cut2seq, {dir.path("in"), dir.path("out")}).result, 0);
  EXPECT_TRUE(readBytes(dir.path("out")) == readBytes(fixture("video_480i.m2v")));
}

}  // namespace
