// MPEG audio and AC-3 records.

#include "inspect/audio_analysis.h"

#include <gtest/gtest.h>

#include "inspect/stream_info.h"
#include "test_files.h"

namespace plexwright {
namespace {

using test::Bytes;

// Returns a copy of the record, because the StreamInfo that owns it ends with this function. A
// wrong kind or a missing record is reported without stopping the test: the caller then gets a
// blank AudioInfo of the expected kind, and its own checks still run.
AudioInfo analyseAudio(const std::string &path, StreamKind kind) {
  StreamInfo info;
  EXPECT_EQ(info.Analyse(path), kind);
  const ElementInfo *element = info.FirstElement();
  if (!element || !element->AsAudio()) {
    ADD_FAILURE() << "no audio record for " << path;
    return AudioInfo(kind);
  }
  return *element->AsAudio();
}

TEST(MpegAudio, FixturesGiveLayerTwoAndTheirRate) {
  for (const char *file : {"audio_48k.mp2", "audio_44k.mp2"}) {
    const AudioInfo a = analyseAudio(test::fixture(file), StreamKind::kMpegAudio);
    EXPECT_EQ(a.layer, 2) << file;
    EXPECT_EQ(a.bitRate, 192000u) << file;
    // An elementary stream carries no PID of its own, so the record's stays 0 after analysis.
    EXPECT_EQ(a.PID, 0);
  }
}

TEST(MpegAudio, BitRateIndexTable) {
  const uint64_t kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 500};
  test::TempDir dir;
  for (int index = 0; index < 16; ++index) {
    // The rate index is the upper four bits of the third byte. Index 10 gives 0xA4, which must
    // come out as 192 * 1000 = 192000; index 0 is free format and gives 0.
    const std::string path =
        dir.write("a.mpa", Bytes{0xFF, 0xFC, static_cast<uint8_t>(index << 4 | 0x4), 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(analyseAudio(path, StreamKind::kMpegAudio).bitRate, kbps[index] * 1000) << index;
  }
}

TEST(MpegAudio, IndexFifteenGives500000) {
  test::TempDir dir;
  const AudioInfo a = analyseAudio(dir.write("a.mpa", Bytes{0xFF, 0xFD, 0xF4, 0x00}), StreamKind::kMpegAudio);
  EXPECT_EQ(a.bitRate, 500000u);
  EXPECT_EQ(a.layer, 2);
}

// Too short to hold the bit rate byte: the rate is unknown, reported as 0 like free format.
TEST(MpegAudio, TwoByteFileHasRateZero) {
  test::TempDir dir;
  const AudioInfo a = analyseAudio(dir.write("a.mpa", Bytes{0xFF, 0xFC}), StreamKind::kMpegAudio);
  EXPECT_EQ(a.bitRate, 0u);
  // The layer bits lie in the second byte, which this file still has, so the layer is known even
  // though the rate is not.
  EXPECT_EQ(a.layer, 2);
}

TEST(Ac3, FixtureGivesThePlaceholderRate) {
  const AudioInfo a = analyseAudio(test::fixture("audio_48k.ac3"), StreamKind::kAc3);
  EXPECT_EQ(a.bitRate, 1u);
  EXPECT_EQ(a.layer, 0);
  EXPECT_EQ(a.kind, StreamKind::kAc3);
  EXPECT_EQ(a.bitStreamId, 8);
}

// E-AC-3 starts with the same sync word; its bsid (16 from ffmpeg's encoder) tells it apart.
TEST(Ac3, BitStreamIdOfEac3AndOfAFileTooShortToHoldIt) {
  EXPECT_EQ(analyseAudio(test::fixture("inspect/audio_eac3.ac3"), StreamKind::kAc3).bitStreamId, 16);
  test::TempDir dir;
  EXPECT_EQ(analyseAudio(dir.write("five.ac3", Bytes{0x0B, 0x77, 0, 0, 0}), StreamKind::kAc3).bitStreamId,
            -1);
  // The bsid is the upper five bits of byte 5, so six bytes are the least that hold it: 0x5F >> 3
  // = 11, with the three set low bits dropped. One byte fewer gives -1.
  EXPECT_EQ(
      analyseAudio(dir.write("six.ac3", Bytes{0x0B, 0x77, 0, 0, 0, 0x5F}), StreamKind::kAc3).bitStreamId, 11);
}

}  // namespace
}  // namespace plexwright
