#include <gtest/gtest.h>

#include "plexcore.h"
#include "tool_test_support.h"
#include "tools/stream_duration.h"
#include "tools/tool_io.h"

using namespace estools_test;
using plexcore::estools::DurationCount;
using plexcore::estools::DurationKind;

namespace {

DurationCount countOf(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  std::vector<uint8_t> buffer(250000);
  DurationCount counted = plexcore::estools::countDurationUnits(file, buffer.data(), buffer.size());
  std::fclose(file);
  return counted;
}

std::string durationText(const std::string &fraction, const std::string &frames) {
  return "Stream Duration (HH:MM:SS.fraction)= " + fraction + "\n or (HH:MM:SS:FF) =  " + frames + "\n";
}

TEST(DurationExamples, ThreeHundredPicturesAtThirtyHertzAreTenSeconds) {
  const std::string path = toolFixture("video_30fps_300.m2v");
  const DurationCount counted = countOf(path);
  EXPECT_EQ(counted.type.kind, DurationKind::Video);
  EXPECT_EQ(counted.count, 600);
  const ToolRun run = runTool(mp2dur, {path});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.output, durationText("00:00:10.00", "00:00:10:00"));
}

TEST(DurationExamples, ThousandLayerTwoFramesAtFortyEightKilohertz) {
  // The last frame counts only when the position after it, plus 4 bytes, is in the buffer.
  TempDir dir;
  const Bytes exact = readBytes(toolFixture("audio_48k_1000.mp2"));
  ASSERT_EQ(exact.size(), 96000u);
  struct Case {
    std::size_t trailing;
    int64_t frames;
    const char *fraction;
    const char *units;  // 42 frames per second after rounding
  };
  for (const Case &c :
       {Case{0, 999, "00:00:23.97", "00:00:23:33"}, Case{4, 999, "00:00:23.97", "00:00:23:33"},
        Case{5, 1000, "00:00:24.00", "00:00:23:34"}}) {
    writeBytes(dir.path("a.mp2"), concat(exact, Bytes(c.trailing, 0)));
    EXPECT_EQ(countOf(dir.path("a.mp2")).count, c.frames) << c.trailing;
    const ToolRun run = runTool(mp2dur, {dir.path("a.mp2")});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, durationText(c.fraction, c.units)) << c.trailing;
  }
}

// Real fixtures against ffprobe: video in fields (with and without repeat_first_field, MPEG-1
// pictures at two fields each); audio in frames, all but the final one of a file that ends
// exactly at a frame end.
TEST(DurationAgainstFfprobe, FieldAndFrameCounts) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  struct Case {
    std::string path;
    DurationKind kind;
  };
  const Case cases[] = {
      {fixture("video_480i.m2v"), DurationKind::Video},
      {fixture("video_720p.m2v"), DurationKind::Video},
      {fixture("video_pulldown.m2v"), DurationKind::Video},
      {fixture("video_mpeg1.m1v"), DurationKind::Video},
      {toolFixture("video_30fps_300.m2v"), DurationKind::Video},
      {fixture("audio_48k.mp2"), DurationKind::MpegAudio},
      {fixture("audio_44k.mp2"), DurationKind::MpegAudio},
      {fixture("audio_48k.ac3"), DurationKind::Ac3},
  };
  for (const Case &c : cases) {
    const DurationCount counted = countOf(c.path);
    EXPECT_EQ(counted.result, 0) << c.path;
    EXPECT_EQ(counted.type.kind, c.kind) << c.path;
    if (c.kind == DurationKind::Video) {
      EXPECT_EQ(counted.count, ffprobeVideoFields(c.path).value_or(-1)) << c.path;
    } else {
      EXPECT_EQ(counted.count, ffprobeAudioFrames(c.path).value_or(-1) - 1) << c.path;
    }
  }
  // The pulldown material really repeats fields: 48 pictures shown as 120 fields.
  EXPECT_EQ(countOf(fixture("video_pulldown.m2v")).count, 120);
}

TEST(DurationFixtures, PrintedTexts) {
  struct Case {
    std::string path;
    std::string text;
  };
  const Case cases[] = {
      // 60 frames at 29.97 Hz: 120 fields of 450450 ticks.
      {fixture("video_480i.m2v"), durationText("00:00:02.00", "00:00:02:00")},
      // 48 pictures at 23.976 Hz shown as 120 fields at 29.97 Hz.
      {fixture("video_pulldown.m2v"), durationText("00:00:02.00", "00:00:02:00")},
      // 93 of 94 AC-3 frames of 32 ms.
      {fixture("audio_48k.ac3"), durationText("00:00:02.97", "00:00:03:00")},
      // 114 of 115 frames of 1152 samples at 44.1 kHz, with padding.
      {fixture("audio_44k.mp2"), durationText("00:00:02.97", "00:00:03:00")},
  };
  for (const Case &c : cases) {
    const ToolRun run = runTool(mp2dur, {c.path});
    EXPECT_EQ(run.result, 0) << c.path;
    EXPECT_EQ(run.output, c.text) << c.path;
  }
}

TEST(DurationFixtures, Ac3WithWrapperBlocks) {
  // Twenty 1536-byte frames, each behind a 16-byte block that starts with 0x01.
  const std::string path = toolFixture("audio_ac3_wrapped.ac3");
  const DurationCount counted = countOf(path);
  EXPECT_EQ(counted.type.kind, DurationKind::Ac3Wrapped);
  EXPECT_EQ(counted.count, 20);
  const ToolRun run = runTool(mp2dur, {path});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.output, durationText("00:00:00.64", "00:00:00:20"));
}

TEST(DurationFixtures, WrapperBlocksSetTheFramePeriod) {
  // The wrapper's byte 4 chooses the sample rate the way fscod does, and must agree across the
  // three blocks the type decision looks at (its lowest bit aside); the syncframes say 48 kHz.
  TempDir dir;
  const Bytes wrapped = readBytes(toolFixture("audio_ac3_wrapped.ac3"));
  constexpr std::size_t kBlock = 16 + 1536;
  ASSERT_EQ(wrapped.size(), 20 * kBlock);
  // Byte 4 of block k is codes[k], the last code standing for every later block.
  auto withCodes = [&](std::vector<uint8_t> codes) {
    Bytes bytes = wrapped;
    for (std::size_t k = 0; k < 20; ++k) bytes[k * kBlock + 4] = codes[std::min(k, codes.size() - 1)];
    return bytes;
  };
  const std::vector<uint8_t> alternating = {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40,
                                            0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40};
  const std::string noType = "\nUnable to determine stream type\n";
  struct Case {
    const char *name;
    Bytes input;
    int32_t result;
    std::string text;
  };
  const Case cases[] = {
      {"FortyEight", withCodes({0x00}), 0, durationText("00:00:00.64", "00:00:00:20")},
      // 20 frames of 1536 samples at 44.1 kHz: 0.6966 s, 29 frames a second.
      {"FortyFourOne", withCodes({0x40}), 0, durationText("00:00:00.69", "00:00:00:20")},
      // 20 frames at 32 kHz: 0.96 s, 21 frames a second.
      {"ThirtyTwo", withCodes({0x80}), 0, durationText("00:00:00.96", "00:00:00:20")},
      {"LowBitsDiffer", withCodes({0x40, 0x41, 0x40}), 0, durationText("00:00:00.69", "00:00:00:20")},
      // The first three blocks that agree start at the third: 18 frames at 48 kHz.
      {"SecondBlockDisagrees", withCodes({0x00, 0x40, 0x00}), 0, durationText("00:00:00.57", "00:00:00:18")},
      {"ThirdBlockDisagrees", withCodes({0x00, 0x00, 0x02}), 0, durationText("00:00:00.57", "00:00:00:18")},
      {"NoThreeAgree", withCodes(alternating), -4, noType},
      {"NoSampleRate", withCodes({0xC0}), -4, noType},
  };
  for (const Case &c : cases) {
    writeBytes(dir.path("in"), c.input);
    const ToolRun run = runTool(mp2dur, {dir.path("in")});
    EXPECT_EQ(run.result, c.result) << c.name;
    EXPECT_EQ(run.output, c.text) << c.name;
  }
}

TEST(DurationErrors, EachFaultHasItsResultAndMessage) {
  TempDir dir;
  const Bytes mp2 = readBytes(fixture("audio_48k.mp2"));  // 576-byte frames
  Bytes lostSync = mp2;
  std::fill(lostSync.begin() + 60 * 576, lostSync.begin() + 60 * 576 + 4, 0);
  const Bytes sizeChange =
      concat(Bytes(mp2.begin(), mp2.begin() + 40 * 576), readBytes(toolFixture("audio_48k_1000.mp2")));
  // MPEG audio first, AC-3 later in the first buffer: two types, so none.
  const Bytes twoTypes =
      concat(Bytes(mp2.begin(), mp2.begin() + 40 * 576), readBytes(fixture("audio_48k.ac3")));
  const std::string noType = "\nUnable to determine stream type\n";
  struct Case {
    const char *name;
    Bytes input;
    int32_t result;
    std::string message;
  };
  const Case cases[] = {
      {"Transport", readBytes(fixture("data_packets.ts")), -4,
       "\nError: Input file looks like a transport stream; it must be\n"
       "an elementary stream for duration calculation.\n" +
           noType},
      {"TooSmall", Bytes(mp2.begin(), mp2.begin() + 999), -4,
       "\nError: Input file too small to determine type\n" + noType},
      {"Empty", Bytes{}, -4, "\nError: Input file too small to determine type\n" + noType},
      // Too short to test any position.
      {"NoRoomToTest", Bytes(mp2.begin(), mp2.begin() + 11000), -4, noType},
      {"Zeros", Bytes(20000, 0), -4, noType},
      {"TwoAudioTypes", twoTypes, -4, noType},
      {"FrameSizeChanged", sizeChange, -5, "Audio frame size changed - unable to determine duration\n"},
      {"LostSync", lostSync, -6, "Lost sync - unable to determine duration\n"},
  };
  for (const Case &c : cases) {
    writeBytes(dir.path("in"), c.input);
    const ToolRun run = runTool(mp2dur, {dir.path("in")});
    EXPECT_EQ(run.result, c.result) << c.name;
    EXPECT_EQ(run.output, c.message) << c.name;
  }
}

TEST(DurationErrors, ArgumentsFileAndMemory) {
  TempDir dir;
  ToolRun run = runTool(mp2dur, {});
  EXPECT_EQ(run.result, -2);
  EXPECT_NE(run.output.find("Usage: mp2dur"), std::string::npos);
  EXPECT_EQ(runTool(mp2dur, {fixture("audio_48k.mp2"), "x"}).result, -2);
  const std::string missing = dir.path("missing.mp2");
  run = runTool(mp2dur, {missing});
  EXPECT_EQ(run.result, -3);
  EXPECT_EQ(run.output.rfind("\nError: Could not open input elementary file " + missing + "\n", 0), 0u);
  EXPECT_NE(run.output.find("Usage: mp2dur"), std::string::npos);
  plexcore::estools::failAllocationsForTesting(true);
  run = runTool(mp2dur, {fixture("audio_48k.mp2")});
  plexcore::estools::failAllocationsForTesting(false);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.output.rfind("\nMemory error\n", 0), 0u);
}

TEST(DurationLargeInput, CountsAcrossManyBufferRefills) {
  // 40 copies of the 30 Hz video: the count goes on across buffer refills without loss.
  TempDir dir;
  const Bytes video = readBytes(toolFixture("video_30fps_300.m2v"));
  Bytes many;
  for (int k = 0; k < 40; ++k) many = concat(many, video);
  writeBytes(dir.path("many.m2v"), many);
  const ToolRun run = runTool(mp2dur, {dir.path("many.m2v")});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.output, durationText("00:06:40.00", "00:06:40:00"));
}

}  // namespace
