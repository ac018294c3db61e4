// Kind detection on byte-built files and on the real fixtures.

#include <gtest/gtest.h>

#include "inspect/stream_info.h"
#include "test_files.h"

namespace plexwright {
namespace {

using test::Bytes;
using test::concat;
using test::SequenceExtension;
using test::SequenceHeader;

// Builds a zero-filled file of the given size with single bytes set. Offsets must be below size,
// since the vector's operator[] does not check them.
Bytes withBytesAt(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  Bytes file(size, 0x00);
  for (auto [offset, value] : bytes) file[offset] = value;
  return file;
}

// Both matrices loaded, so the extension belongs at 140; `at` is where it is really written.
Bytes bothMatricesWithExtensionAt(size_t at) {
  // The header's flags announce two 64-byte matrices after its first 12 bytes, hence 12 + 64 + 64
  // = 140. With `at` = 76 the resize cuts the second matrix off while the flags still announce it,
  // so the extension sits where it would follow a single matrix.
  SequenceHeader header;
  header.loadIntraMatrix = header.loadNonIntraMatrix = true;
  Bytes file = test::sequenceHeaderBytes(header);
  file.resize(at, 0x10);
  file = concat(file, test::sequenceExtensionBytes({}));
  // Filler up to 400 bytes gives both variants the same length. In the 76 variant offset 140
  // therefore exists but holds 0xAA, so the search meets wrong bytes there, not the end of the
  // file.
  file.resize(400, 0xAA);
  return file;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct DetectCase {
  const char *name;
  Bytes bytes;
  StreamKind kind;
};

// GoogleTest finds this by argument type and prints the short name in place of the whole byte
// vector.
void PrintTo(const DetectCase &c, std::ostream *out) {
  *out << c.name;
}

class DetectKindTable : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectKindTable, GivesTheKind) {
  test::TempDir dir;
  // The file name gives no hint of the kind, so the result has to come from the bytes. The size
  // must match for unrecognised files too.
  const std::string path = dir.write("input.bin", GetParam().bytes);
  StreamInfo info;
  EXPECT_EQ(info.Analyse(path), GetParam().kind);
  EXPECT_EQ(info.Kind(), GetParam().kind);
  EXPECT_EQ(info.Size(), GetParam().bytes.size());
}

// The intra flag is bit 1 of byte 11. When it is set, the matrix follows directly and pushes the
// non-intra flag to byte 75, and the extension starts at 12 + 64 = 76.
SequenceHeader intraOnly() {
  SequenceHeader header;
  header.loadIntraMatrix = true;
  return header;
}
// The extension is at 76 here as well, but the non-intra flag is found in bit 0 of byte 11, since
// no intra matrix comes before it.
SequenceHeader nonIntraOnly() {
  SequenceHeader header;
  header.loadNonIntraMatrix = true;
  return header;
}

// Transport packets are 188 bytes long, so sync bytes are expected at 0, 188, 376 and 564, and 565
// bytes is the shortest file that can pass. A sequence header without a usable extension is still
// told apart from unrecognised data, even when it is cut before its matrix flags. For MPEG audio
// the layer bits decide: 0xFC and 0xFD say layer two, while 0xFB says layer three and is refused.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DetectKindTable,
    testing::Values(
        DetectCase{"FourSyncBytes", withBytesAt(565, {{0, 0x47}, {188, 0x47}, {376, 0x47}, {564, 0x47}}),
                   StreamKind::kTransportStream},
        // Byte 564 is past the end of a 564-byte file.
        DetectCase{"LastSyncPastTheEnd", withBytesAt(564, {{0, 0x47}, {188, 0x47}, {376, 0x47}}),
                   StreamKind::kUnrecognised},
        DetectCase{"SyncAtZeroOnly", withBytesAt(800, {{0, 0x47}, {376, 0x47}, {564, 0x47}}),
                   StreamKind::kUnrecognised},
        // 200 bytes: sync at 0 and 188, byte 376 lies beyond the end.
        DetectCase{"TwoHundredBytes", withBytesAt(200, {{0, 0x47}, {188, 0x47}}), StreamKind::kUnrecognised},
        DetectCase{"PackHeader", withBytesAt(100, {{2, 0x01}, {3, 0xBA}}), StreamKind::kProgramStream},
        DetectCase{"NoMatrices", test::videoStream(), StreamKind::kMpeg2Video},
        DetectCase{"IntraMatrixOnly", test::videoStream(intraOnly()), StreamKind::kMpeg2Video},
        DetectCase{"NonIntraMatrixOnly", test::videoStream(nonIntraOnly()), StreamKind::kMpeg2Video},
        DetectCase{"BothMatricesExtensionAt140", bothMatricesWithExtensionAt(140), StreamKind::kMpeg2Video},
        DetectCase{"BothMatricesExtensionAt76", bothMatricesWithExtensionAt(76),
                   StreamKind::kVideoNoExtension},
        DetectCase{"HeaderWithoutExtension",
                   concat(test::sequenceHeaderBytes({}), Bytes{0x00, 0x00, 0x01, 0xB8, 0, 0, 0, 0}),
                   StreamKind::kVideoNoExtension},
        // 00 00 01 B5 with another extension id (2, sequence display) is not a sequence extension.
        DetectCase{"OtherExtensionId",
                   concat(test::sequenceHeaderBytes({}), Bytes{0x00, 0x00, 0x01, 0xB5, 0x23, 0, 0, 0}),
                   StreamKind::kVideoNoExtension},
        // The extension's id byte is cut off: nothing to match.
        DetectCase{"ExtensionCutShort", concat(test::sequenceHeaderBytes({}), Bytes{0x00, 0x00, 0x01, 0xB5}),
                   StreamKind::kVideoNoExtension},
        DetectCase{"HeaderCutBeforeFlags", Bytes{0x00, 0x00, 0x01, 0xB3, 0x78, 0x04},
                   StreamKind::kVideoNoExtension},
        DetectCase{"LayerTwoWithCrc", Bytes{0xFF, 0xFC, 0x44, 0x00}, StreamKind::kMpegAudio},
        DetectCase{"LayerTwoWithoutCrc", Bytes{0xFF, 0xFD, 0x44, 0x00}, StreamKind::kMpegAudio},
        DetectCase{"LayerThree", Bytes{0xFF, 0xFB, 0x90, 0x00}, StreamKind::kUnrecognised},
        DetectCase{"Ac3Sync", Bytes{0x0B, 0x77, 0x00}, StreamKind::kAc3},
        DetectCase{"OneByte", Bytes{0x47}, StreamKind::kUnrecognised},
        DetectCase{"Text", Bytes{'h', 'e', 'l', 'l', 'o'}, StreamKind::kUnrecognised}),
    [](const testing::TestParamInfo<DetectCase> &param) { return std::string(param.param.name); });

// Records and the open file are separate results: a transport or program stream stays open but has
// no records, while video without an extension has neither.
struct FixtureCase {
  const char *file;
  StreamKind kind;
  bool hasRecords;
  bool staysOpen;
};

void PrintTo(const FixtureCase &c, std::ostream *out) {
  *out << c.file;
}

class DetectKindFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(DetectKindFixtures, GivesTheKindRecordsAndOpenState) {
  const FixtureCase &c = GetParam();
  StreamInfo info;
  EXPECT_EQ(info.Analyse(test::fixture(c.file)), c.kind);
  EXPECT_EQ(info.FirstProgram() != nullptr, c.hasRecords);
  EXPECT_EQ(info.IsFileOpen(), c.staysOpen);
  if (c.hasRecords) {
    // An assertion, so that the element is not dereferenced below when the program holds none.
    ASSERT_EQ(info.FirstProgram()->ElementCount(), 1u);
    EXPECT_EQ(info.FirstElement()->kind, c.kind);
    EXPECT_EQ(info.FirstElement()->PID, 0);
  }
}

// GoogleTest accepts just letters, digits and underscores in these names, so paths with dots and
// slashes go through testName first. The last row covers a file that cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DetectKindFixtures,
    testing::Values(FixtureCase{"data_packets.ts", StreamKind::kTransportStream, false, true},
                    FixtureCase{"inspect/program_stream.mpg", StreamKind::kProgramStream, false, true},
                    FixtureCase{"video_480i.m2v", StreamKind::kMpeg2Video, true, true},
                    FixtureCase{"video_pulldown.m2v", StreamKind::kMpeg2Video, true, true},
                    FixtureCase{"video_mpeg1.m1v", StreamKind::kVideoNoExtension, false, false},
                    FixtureCase{"audio_48k.mp2", StreamKind::kMpegAudio, true, true},
                    FixtureCase{"audio_44k.mp2", StreamKind::kMpegAudio, true, true},
                    FixtureCase{"audio_48k.ac3", StreamKind::kAc3, true, true},
                    FixtureCase{"no_such_file.ts", StreamKind::kUnrecognised, false, false}),
    [](const testing::TestParamInfo<FixtureCase> &param) { return test::testName(param.param.file); });

// One StreamInfo takes all three inputs in turn, so each call also starts from what the one before
// it left.
TEST(StreamInfo, UnrecognisedAndEmptyFilesAreClosedWithoutRecords) {
  test::TempDir dir;
  StreamInfo info;
  EXPECT_EQ(info.Analyse(dir.write("empty.ts", {})), StreamKind::kUnrecognised);
  EXPECT_EQ(info.Size(), 0u);
  EXPECT_EQ(info.Analyse(dir.write("text.mpv", {'a', 'b', 'c'})), StreamKind::kUnrecognised);
  EXPECT_FALSE(info.IsFileOpen());
  EXPECT_EQ(info.FirstProgram(), nullptr);
  EXPECT_EQ(info.Analyse(dir.path()), StreamKind::kUnrecognised);  // a directory
}

TEST(StreamInfo, SecondAnalyseReplacesTheFirstFindings) {
  StreamInfo info;
  ASSERT_EQ(info.Analyse(test::fixture("video_480i.m2v")), StreamKind::kMpeg2Video);
  ASSERT_NE(info.FirstElement(), nullptr);
  ASSERT_EQ(info.Analyse(test::fixture("audio_48k.ac3")), StreamKind::kAc3);
  ASSERT_NE(info.FirstElement(), nullptr);
  // The first file gave a video record; a null here shows that the audio record replaced it and
  // was not added behind it.
  EXPECT_EQ(info.FirstElement()->AsVideo(), nullptr);
  EXPECT_NE(info.FirstElement()->AsAudio(), nullptr);
  EXPECT_EQ(info.Size(), 144384u);

  // A failed open must clear the earlier findings as well: kind, records, size and the open file
  // all go back to their empty state.
  EXPECT_EQ(info.Analyse(test::fixture("no_such_file.mpv")), StreamKind::kUnrecognised);
  EXPECT_EQ(info.FirstProgram(), nullptr);
  EXPECT_EQ(info.Size(), 0u);
  EXPECT_FALSE(info.IsFileOpen());
}

TEST(StreamInfo, ClearClosesAndFrees) {
  StreamInfo info;
  // A transport stream is used because it stays open after analysis. The assertion below confirms
  // that, as otherwise the closed state after Clear would prove nothing.
  info.Analyse(test::fixture("data_packets.ts"));
  ASSERT_TRUE(info.IsFileOpen());
  info.Clear();
  EXPECT_FALSE(info.IsFileOpen());
  EXPECT_EQ(info.Kind(), StreamKind::kUnrecognised);
}

}  // namespace
}  // namespace plexwright
