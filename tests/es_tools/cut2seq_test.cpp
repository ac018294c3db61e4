#include <gtest/gtest.h>

#include <filesystem>

#include "plexcore.h"
#include "tool_test_support.h"
#include "tools/tool_io.h"

using namespace estools_test;

namespace {

const std::string kBanner =
    "plexcore - Plexwright transport stream multiplexer library\n"
    "Video Elementary Stream Prep Tool\n"
    "Copyright (c) the Plexwright developers\n";

// Junk without start codes, ending just before the video's first sequence header.
Bytes junk(std::size_t size) {
  return Bytes(size, 0x5A);
}

TEST(CutToSequence, WritesTheTailFromTheFirstSequenceHeader) {
  TempDir dir;
  const Bytes video = readBytes(fixture("video_480i.m2v"));
  ASSERT_EQ(Bytes(video.begin(), video.begin() + 4), (Bytes{0x00, 0x00, 0x01, 0xB3}));
  // Sizes around the 200000-byte pieces put the start code's four bytes on both sides of a cut.
  for (std::size_t size : {0, 1, 3, 1000, 199996, 199997, 199998, 199999, 200000, 200001, 399998, 450000}) {
    writeBytes(dir.path("in"), concat(junk(size), video));
    const ToolRun run = runTool(cut2seq, {dir.path("in"), dir.path("out")});
    EXPECT_EQ(run.result, 0) << size;
    EXPECT_EQ(run.output, kBanner);
    EXPECT_TRUE(readBytes(dir.path("out")) == video) << "junk of " << size << " bytes";
  }
}

TEST(CutToSequence, StartCodesInTheJunk) {
  TempDir dir;
  const Bytes video = readBytes(fixture("video_mpeg1.m1v"));
  const Bytes tail(video.begin() + 4, video.end());
  struct Case {
    const char *name;
    Bytes prefix;
    Bytes expected;
  };
  const Case cases[] = {
      // Extra zero bytes before the start code are not part of the output.
      {"LeadingZeros", Bytes{0x5A, 0, 0, 0, 0}, video},
      {"OtherStartCodes", Bytes{0, 0, 1, 0xB8, 0x12, 0, 0, 1, 0x01, 0x34}, video},
      // After a picture start code the next two bytes, and after an extension start code the
      // next byte, begin no start code: the B3 that follows is not a sequence header.
      {"AfterPictureStartCode", Bytes{0, 0, 1, 0x00, 0, 0, 1, 0xB3, 0x77}, video},
      {"AfterExtensionStartCode", Bytes{0, 0, 1, 0xB5, 0, 0, 1, 0xB3, 0x77}, video},
      // One byte later the same bytes do hold a sequence header.
      {"PictureStartCodeThenHeader", Bytes{0, 0, 1, 0x00, 0x11, 0x22, 0, 0, 1, 0xB3},
       concat(Bytes{0, 0, 1, 0xB3}, video)},
  };
  for (const Case &c : cases) {
    writeBytes(dir.path("in"), concat(c.prefix, video));
    EXPECT_EQ(runTool(cut2seq, {dir.path("in"), dir.path("out")}).result, 0) << c.name;
    EXPECT_TRUE(readBytes(dir.path("out")) == c.expected) << c.name;
  }
}

TEST(CutToSequence, NoSequenceHeaderGivesAnEmptyOutput) {
  TempDir dir;
  const Bytes audio = readBytes(fixture("audio_48k.ac3"));
  writeBytes(dir.path("in"), concat(audio, {0, 0, 1}));  // a start code cut off by the end
  const ToolRun run = runTool(cut2seq, {dir.path("in"), dir.path("out")});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_TRUE(std::filesystem::exists(dir.path("out")));
  EXPECT_EQ(std::filesystem::file_size(dir.path("out")), 0u);
}

TEST(CutToSequenceErrors, EachFaultHasItsResultAndMessage) {
  TempDir dir;
  const std::string video = fixture("video_480i.m2v");
  ToolRun run = runTool(cut2seq, {video});
  EXPECT_EQ(run.result, -2);
  EXPECT_EQ(run.output.rfind(kBanner, 0), 0u);
  EXPECT_NE(run.output.find("Usage: cut2seq"), std::string::npos);

  run = runTool(cut2seq, {dir.path("missing.m2v"), dir.path("out")});
  EXPECT_EQ(run.result, -3);
  EXPECT_EQ(run.output, kBanner + "\nInput file open error\n");

  run = runTool(cut2seq, {video, dir.path("no-such-dir/out")});
  EXPECT_EQ(run.result, -4);
  EXPECT_EQ(run.output, kBanner + "\nOutput file open error\n");

  if (std::filesystem::exists("/dev/full")) {
    run = runTool(cut2seq, {video, "/dev/full"});
    EXPECT_EQ(run.result, -5);
    EXPECT_EQ(run.output, kBanner + "\nFile write error\n");
  }

  plexcore::estools::failAllocationsForTesting(true);
  run = runTool(cut2seq, {video, dir.path("out")});
  plexcore::estools::failAllocationsForTesting(false);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.output, kBanner + "\nmalloc error\n");
}

}  // namespace
