// Video stream parameters, video formats and frame rates.

#include <gtest/gtest.h>

#include "inspect/stream_info.h"
#include "inspect/video_format.h"
#include "platform/scripted_ui.h"
#include "test_files.h"

namespace plexwright {
namespace {

using test::Bytes;
using test::SequenceExtension;
using test::SequenceHeader;

// Feeds the inspector real fixtures and hand-built headers, then checks the VideoInfo it fills in,
// the format number derived from it, and the frame rate it reports. Built streams go from
// test::videoStream through analyseBytes, which writes a temporary file, analyses it and returns a
// copy of the record. Two parameterised suites hold the tables, one of whole fixtures and one of
// field combinations that do or do not have a format. The remaining tests cover field limits,
// files that end early, and the message for unknown frame rates.
constexpr const char *kNonStandardRate = "Frame Rate in stream is non-standard.  Defaulting to 30fps";

// Analyses bytes written to a file and copies the video record out.
VideoInfo analyseBytes(const Bytes &bytes) {
  // Both objects end with this function, info before dir, so the record has to be returned by
  // value.
  test::TempDir dir;
  StreamInfo info;
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(info.Analyse(dir.write("video.mpv", bytes)), StreamKind::kMpeg2Video);
  const ElementInfo *element = info.FirstElement();
  if (!element || !element->AsVideo()) {
    ADD_FAILURE() << "no video record";
    // A default record lets the caller's own checks run and fail instead of dereferencing null.
    return {};
  }
  return *element->AsVideo();
}

// One row of expected values. The codes are the inspector's own: aspect 2 is 4:3 and 3 is 16:9,
// profile 4 is Main, and format 0 means that no format fits.
struct FixtureVideo {
  const char *file;
  int width, height, aspect, frameRateCode, progressive, chroma, profile, level;
  uint64_t bitRate;
  int format;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FixtureVideo &c, std::ostream *out) {
  *out << c.file;
}

class VideoFixtures : public testing::TestWithParam<FixtureVideo> {};

TEST_P(VideoFixtures, ReadsTheSequenceHeaderAndExtension) {
  const FixtureVideo &c = GetParam();
  StreamInfo info;
  // Stops here on any other kind, since the next line uses the first element without a null check.
  ASSERT_EQ(info.Analyse(test::fixture(c.file)), StreamKind::kMpeg2Video);
  const VideoInfo *v = info.FirstElement()->AsVideo();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->width, c.width);
  EXPECT_EQ(v->height, c.height);
  EXPECT_EQ(v->aspect, c.aspect);
  EXPECT_EQ(v->frameRateCode, c.frameRateCode);
  EXPECT_EQ(v->progressive, c.progressive);
  EXPECT_EQ(v->chroma, c.chroma);
  EXPECT_EQ(v->profile, c.profile);
  EXPECT_EQ(v->level, c.level);
  EXPECT_EQ(v->bitRate, c.bitRate);
  EXPECT_EQ(v->format, c.format);
}

// Levels: 1 High, 2 High-1440, 3 Main. Only High level streams have a format.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, VideoFixtures,
    testing::Values(FixtureVideo{"inspect/video_1088i_16x9.mpv", 1920, 1088, 3, 4, 0, 1, 4, 1, 19390000, 4},
                    FixtureVideo{"inspect/video_576i_16x9.mpv", 720, 576, 3, 3, 0, 1, 4, 1, 15000000, 21},
                    FixtureVideo{"inspect/video_576i_4x3.mpv", 720, 576, 2, 3, 0, 1, 4, 1, 15000000, 22},
                    FixtureVideo{"inspect/video_576i_main.mpv", 720, 576, 2, 3, 0, 1, 4, 3, 15000000, 0},
                    FixtureVideo{"video_480i.m2v", 720, 480, 1, 4, 0, 1, 4, 3, 1500000, 0},
                    FixtureVideo{"video_720p.m2v", 1280, 720, 3, 7, 1, 1, 4, 2, 2000000, 0},
                    FixtureVideo{"video_pulldown.m2v", 720, 480, 1, 4, 0, 1, 4, 3, 2000000, 0}),
    [](const testing::TestParamInfo<FixtureVideo> &param) { return test::testName(param.param.file); });

// Many rows differ from a matching one in a single field, which shows that the field takes part in
// the choice. With 1920 by 1088 interlaced as format 4, changing only the height to 1084, the
// chroma to 2 or the level to Main gives 0.
struct FormatCase {
  const char *name;
  SequenceHeader header;
  SequenceExtension extension;
  int format;
};

// Sets the four fields the format tests vary; the bit rate keeps its default and no matrices are
// loaded.
SequenceHeader header(int width, int height, int aspect, int frameRateCode) {
  SequenceHeader h;
  h.width = width;
  h.height = height;
  h.aspect = aspect;
  h.frameRateCode = frameRateCode;
  return h;
}
// The defaults are chroma 1 and Main profile at High level, so a row names these only when it
// departs from them.
SequenceExtension extension(int progressive, int chroma = 1, int profileAndLevel = 0x44) {
  SequenceExtension e;
  e.progressive = progressive;
  e.chroma = chroma;
  e.profileAndLevel = profileAndLevel;
  return e;
}

void PrintTo(const FormatCase &c, std::ostream *out) {
  *out << c.name;
}

class FormatTable : public testing::TestWithParam<FormatCase> {};

// The name of each row becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
TEST_P(FormatTable, ClassifiesTheStream) {
  EXPECT_EQ(analyseBytes(test::videoStream(GetParam().header, GetParam().extension)).format,
            GetParam().format);
}

// profile_and_level_indication: 0x44 Main@High, 0x48 Main@Main, 0x46 Main@High-1440, 0x14 High@High.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FormatTable,
    testing::Values(FormatCase{"Interlaced1088At2997", header(1920, 1088, 3, 4), extension(0), 4},
                    FormatCase{"Interlaced1080At2997", header(1920, 1080, 3, 4), extension(0), 4},
                    FormatCase{"Interlaced1084IsNoFormat", header(1920, 1084, 3, 4), extension(0), 0},
                    FormatCase{"Chroma422IsNoFormat", header(1920, 1088, 3, 4), extension(0, 2), 0},
                    FormatCase{"MainLevelIsNoFormat", header(1920, 1088, 3, 4), extension(0, 1, 0x48), 0},
                    FormatCase{"High1440LevelIsNoFormat", header(1440, 1088, 2, 4), extension(0, 1, 0x46), 0},
                    FormatCase{"HighProfileIsNoFormat", header(1920, 1088, 3, 4), extension(0, 1, 0x14), 0},
                    FormatCase{"Progressive1080At24", header(1920, 1080, 3, 2), extension(1), 1},
                    FormatCase{"Progressive1080At24In4x3", header(1440, 1080, 2, 2), extension(1), 2},
                    FormatCase{"Progressive1080At2997IsNoFormat", header(1920, 1080, 3, 4), extension(1), 0},
                    FormatCase{"Interlaced1440At30", header(1440, 1088, 2, 5), extension(0), 8},
                    FormatCase{"Progressive720At5994", header(1280, 720, 3, 7), extension(1), 13},
                    FormatCase{"Progressive720At60In4x3", header(960, 720, 2, 8), extension(1), 20},
                    FormatCase{"Interlaced720IsNoFormat", header(1280, 720, 3, 7), extension(0), 0},
                    FormatCase{"Interlaced576In16x9", header(720, 576, 3, 3), extension(0), 21},
                    FormatCase{"Interlaced576In4x3", header(720, 576, 2, 3), extension(0), 22},
                    FormatCase{"Interlaced576MainLevel", header(720, 576, 2, 3), extension(0, 1, 0x48), 0},
                    FormatCase{"Progressive480At5994", header(720, 480, 3, 7), extension(1), 23},
                    FormatCase{"Interlaced480In4x3", header(720, 480, 2, 4), extension(0), 26},
                    FormatCase{"SquarePixelsIsNoFormat", header(720, 480, 1, 4), extension(0), 0}),
    [](const testing::TestParamInfo<FormatCase> &param) { return std::string(param.param.name); });

TEST(VideoAnalysis, BitRateFromValueAndExtension) {
  SequenceHeader h;
  h.bitRateValue = 48475;
  // The field counts units of 400 bits per second: 48475 * 400 = 19390000.
  EXPECT_EQ(analyseBytes(test::videoStream(h)).bitRate, 19390000u);

  // The largest rate the two fields can express needs more than 32 bits.
  h.bitRateValue = 0x3FFFF;
  SequenceExtension e;
  e.bitRateExtension = 0xFFF;
  // The extension supplies the bits above the 18 of the header, giving 2^30 - 1 units, or
  // 429496729200 bits per second. The uint64_t keeps the expected value itself from overflowing.
  EXPECT_EQ(analyseBytes(test::videoStream(h, e)).bitRate, ((uint64_t{0xFFF} << 18) + 0x3FFFF) * 400);
}

TEST(VideoAnalysis, SizeExtensionBitsAddMultiplesOf4096) {
  SequenceHeader h = header(100, 200, 3, 4);
  SequenceExtension e;
  e.horizontalSizeExtension = 2;
  e.verticalSizeExtension = 1;
  const VideoInfo v = analyseBytes(test::videoStream(h, e));
  // The two extension bits sit above the header's 12, so 2 and 100 give 8292, and in the height 1
  // and 200 give 4296.
  EXPECT_EQ(v.width, 2 * 4096 + 100);
  EXPECT_EQ(v.height, 4096 + 200);
}

TEST(VideoAnalysis, OutOfRangeCodesAreFolded) {
  // Both codes fit their four-bit fields, so 7 and 12 reach the inspector unchanged and the
  // folding to 5 and 9 is its own work.
  const VideoInfo v = analyseBytes(test::videoStream(header(720, 576, 7, 12)));
  EXPECT_EQ(v.aspect, 5);
  EXPECT_EQ(v.frameRateCode, 9);
  EXPECT_EQ(v.format, 0);
  SequenceExtension e;
  e.profileAndLevel = 0x0A;  // profile code 0 (reserved), level code 10 (Low)
  const VideoInfo low = analyseBytes(test::videoStream({}, e));
  // The low four bits of 0x0A are the level code, 10, which maps to index 4; the three bits above
  // them are the profile, 0.
  EXPECT_EQ(low.profile, 0);
  EXPECT_EQ(low.level, 4);
}

TEST(VideoAnalysis, ExtensionAfterBothMatricesIsRead) {
  SequenceHeader h;
  // With both matrices the extension starts at byte 140 instead of 12, so a reader that assumed a
  // fixed place would find matrix entries there.
  h.loadIntraMatrix = h.loadNonIntraMatrix = true;
  const VideoInfo v = analyseBytes(test::videoStream(h));
  EXPECT_EQ(v.profile, 4);
  EXPECT_EQ(v.level, 1);
  EXPECT_EQ(v.format, 4);
}

// Files shorter than the 150-byte header block.
TEST(VideoAnalysis, ShortFileWithWholeExtensionAfterMatricesUsesIt) {
  SequenceHeader h;
  h.loadIntraMatrix = h.loadNonIntraMatrix = true;
  Bytes file = test::concat(test::sequenceHeaderBytes(h), test::sequenceExtensionBytes({}));
  // Eight bytes are 64 bits, which end just after the marker that follows the bit rate extension.
  // Each extension field checked below is therefore complete, and only the buffer size, delay and
  // frame rate fields are lost.
  file.resize(148);  // the extension's first eight bytes, at 140 to 147, remain
  const VideoInfo v = analyseBytes(file);
  EXPECT_EQ(v.profile, 4);
  EXPECT_EQ(v.level, 1);
  EXPECT_EQ(v.chroma, 1);
  EXPECT_EQ(v.format, 4);
  EXPECT_EQ(v.bitRate, 19390000u);
}

TEST(VideoAnalysis, ShortFileWithCutExtensionKeepsHeaderValuesOnly) {
  Bytes file = test::concat(test::sequenceHeaderBytes({}), test::sequenceExtensionBytes({}));
  // The header takes bytes 0 to 11 and the start code 12 to 15. Byte 16 holds the extension id and
  // only the upper half of the profile and level byte.
  file.resize(17);  // start code and id byte of the extension only
  const VideoInfo v = analyseBytes(file);
  EXPECT_EQ(v.width, 1920);
  EXPECT_EQ(v.height, 1088);
  EXPECT_EQ(v.frameRateCode, 4);
  EXPECT_EQ(v.bitRate, 19390000u);
  // Zero here means not read. Even the profile bits present in byte 16 are not used, so a cut
  // extension counts as absent as a whole.
  EXPECT_EQ(v.profile, 0);
  EXPECT_EQ(v.level, 0);
  EXPECT_EQ(v.chroma, 0);
  EXPECT_EQ(v.format, 0);
}

TEST(FrameRateFps, StandardCodesGiveTheirRateWithoutMessage) {
  const std::pair<int, float> rates[] = {{1, 23.976f}, {2, 24.0f}, {3, 25.0f},  {4, 29.97f},
                                         {5, 30.0f},   {6, 50.0f}, {7, 59.94f}, {8, 60.0f}};
  // Shared by all eight codes, so the single check after the loop covers every one of them.
  ScriptedUi ui;
  for (auto [code, fps] : rates) {
    VideoInfo v;
    v.frameRateCode = code;
    // An exact comparison, so the rates are written as float literals; a double 23.976 would not
    // equal its float.
    EXPECT_EQ(v.FrameRateFps(ui), fps) << code;
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST(FrameRateFps, NonStandardCodesTellAndGive30) {
  // The two ends of the four-bit field, both outside the standard codes 1 to 8.
  for (int code : {0, 15}) {
    // Made anew for each code, so the count of one message below applies to that code alone.
    ScriptedUi ui;
    const VideoInfo v = analyseBytes(test::videoStream(header(720, 576, 2, code)));
    EXPECT_EQ(v.FrameRateFps(ui), 30.0f);
    ASSERT_EQ(ui.messages.size(), 1u);
    // The whole text must match, including the two spaces between its sentences.
    EXPECT_EQ(ui.messages[0].text, kNonStandardRate);
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
  }
}

}  // namespace
}  // namespace plexwright
