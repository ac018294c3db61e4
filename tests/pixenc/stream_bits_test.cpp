// The stream's own fields, read back from its bytes, and the multiplexer's view of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "mux_host.h"
#include "pixenc.h"
#include "pixenc_test_support.h"
#include "plexcore.h"
#include "test_command.h"

namespace {

using pixtest::Rgb;

// The header's fields as coded, not decoded into units. The four display values start at -1, which
// no coded field can give, so a stream without that extension is told apart from one that carries
// a zero.
struct SequenceHeader {
  int width = 0, height = 0, aspect = 0, frameRateCode = 0;
  int64_t bitRate400 = 0;
  int vbvUnits = 0;
  int profileAndLevel = 0;
  bool progressive = false;
  int videoFormat = -1, primaries = -1, transfer = -1, matrix = -1;
};

// One entry per picture header. The type is the coded one: 1 for I, 2 for P, 3 for B.
struct Picture {
  int type = 0;
  int vbvDelay = 0;
  bool topFieldFirst = false, progressiveFrame = false;
};

// The pictures stand in coded order, not display order. Each further sequence header overwrites
// the fields of the one before, so a test that cares about every repeat has to scan the bytes
// itself.
struct StreamFields {
  SequenceHeader sequence;
  std::vector<Picture> pictures;
  int sequenceHeaders = 0;
  bool endsWithEndCode = false;
};

// Start codes and the fields after them (only the ones the tests look at).
StreamFields readFields(const std::vector<uint8_t> &es) {
  StreamFields f;
  // The margin of 12 keeps h[7], the furthest byte read below, inside the buffer at i + 11. A
  // start code closer to the end than that is passed over here.
  for (size_t i = 0; i + 12 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const uint8_t *h = &es[i + 4];
    switch (es[i + 3]) {
      case 0xB3:
        ++f.sequenceHeaders;
        // Width and height are 12 bits each and share h[1]. For 1920x1080 the bytes are 78 04 38:
        // 0x78 << 4 | 0 is 1920, and 4 << 8 | 0x38 is 1080.
        f.sequence.width = h[0] << 4 | h[1] >> 4;
        f.sequence.height = (h[1] & 0x0F) << 8 | h[2];
        f.sequence.aspect = h[3] >> 4;
        f.sequence.frameRateCode = h[3] & 0x0F;
        // Eighteen bits, in units of 400 bit/s. For 30 Mbit/s the parts are 73, 62 and 0: 73 *
        // 1024 + 62 * 4 = 75000. The upper bits that the sequence extension can add are not read,
        // so rates from about 104.9 Mbit/s would come out too small.
        f.sequence.bitRate400 = int64_t{h[4]} << 10 | h[5] << 2 | h[6] >> 6;
        // Ten bits around the marker bit in h[6], in units of 16384 bits: 18 << 5 | 21 is 597.
        f.sequence.vbvUnits = (h[6] & 0x1F) << 5 | h[7] >> 3;
        break;
      case 0xB5:
        // All extensions share the start code B5; the top four bits of their first byte tell which
        // one it is.
        if (h[0] >> 4 == 1) {  // sequence extension
          f.sequence.profileAndLevel = (h[0] & 0x0F) << 4 | h[1] >> 4;
          f.sequence.progressive = (h[1] >> 3) & 1;
        } else if (h[0] >> 4 == 2) {  // sequence display extension
          f.sequence.videoFormat = (h[0] >> 1) & 7;
          // The low bit says whether the three colour codes follow. Without it those bytes belong
          // to other fields, and the codes keep the values they had.
          if (h[0] & 1) {
            f.sequence.primaries = h[1];
            f.sequence.transfer = h[2];
            f.sequence.matrix = h[3];
          }
        } else if (h[0] >> 4 == 8 && !f.pictures.empty()) {  // picture coding extension
          // This extension comes after the header of its own picture, so the last entry is the one
          // it describes.
          f.pictures.back().topFieldFirst = (h[3] >> 7) & 1;
          f.pictures.back().progressiveFrame = (h[4] >> 7) & 1;
        }
        break;
      case 0x00: {
        Picture p;
        p.type = (h[1] >> 3) & 7;
        // Sixteen bits that start in the middle of h[1]: 3 from there, 8 from h[2] and 5 from
        // h[3].
        p.vbvDelay = (h[1] & 7) << 13 | h[2] << 5 | h[3] >> 3;
        f.pictures.push_back(p);
        break;
      }
    }
  }
  // The end code lies in the last four bytes, which the loop never reaches. The size is tested
  // first, as es.size() - 4 would wrap round on a shorter buffer.
  f.endsWithEndCode = es.size() >= 4 && es[es.size() - 4] == 0 && es[es.size() - 3] == 0 &&
                      es[es.size() - 2] == 1 && es[es.size() - 1] == 0xB7;
  return f;
}

// Moving content, so the encoder has work: a bar that crosses the picture.
std::vector<std::vector<uint8_t>> movingBar(int w, int h, int frames) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < frames; ++i)
    out.push_back(pixtest::targaBuffer(w, h, [=](int x, int y) {
      // Bars 64 pixels wide repeat every 256 and move 37 to the left per frame: one covers x 256
      // to 319 in frame 0 and 219 to 282 in frame 1.
      bool bar = ((x + 37 * i) / 64) % 4 == 0;
      auto v = static_cast<uint8_t>((x * 7 + y * 3 + i * 11) & 0xFF);
      return bar ? Rgb{240, 200, 20} : Rgb{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(y & 0xFF)};
    }));
  return out;
}

TEST(StreamBits, FieldsFollowTheSettings) {
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings1080i());
  std::string out = root.path("clip.vbs");
  pixtest::encodeTargas(out, movingBar(1920, 1080, 18));
  StreamFields f = readFields(pixtest::readBytes(out));
  EXPECT_EQ(f.sequence.width, 1920);
  EXPECT_EQ(f.sequence.height, 1080);
  EXPECT_EQ(f.sequence.aspect, 3);
  // Code 4 is 30000/1001 pictures per second.
  EXPECT_EQ(f.sequence.frameRateCode, 4);
  EXPECT_EQ(f.sequence.bitRate400, 30000000 / 400);
  EXPECT_EQ(f.sequence.vbvUnits, 597);
  EXPECT_EQ(f.sequence.profileAndLevel, 0x44);  // Main profile, High level
  EXPECT_FALSE(f.sequence.progressive);
  EXPECT_EQ(f.sequence.videoFormat, 2);
  EXPECT_EQ(f.sequence.primaries, 1);
  EXPECT_EQ(f.sequence.transfer, 1);
  EXPECT_EQ(f.sequence.matrix, 1);
  EXPECT_EQ(f.sequenceHeaders, 2);  // one per GOP of 15
  EXPECT_TRUE(f.endsWithEndCode);
  ASSERT_EQ(f.pictures.size(), 18u);
  // Coded order of a GOP of 15 with anchors 3 apart; the second GOP's I comes before its leading Bs.
  std::string types;
  for (const Picture &p : f.pictures) types += "?IPB"[p.type & 3];
  EXPECT_EQ(types, "IPBBPBBPBBPBBIBBPB");
  for (const Picture &p : f.pictures) {
    EXPECT_NE(p.vbvDelay, 0xFFFF) << "a constant rate stream gives every picture its vbv_delay";
    EXPECT_GT(p.vbvDelay, 0);
    EXPECT_TRUE(p.topFieldFirst);
    EXPECT_FALSE(p.progressiveFrame);
  }
}

TEST(StreamBits, ProgressiveAndAspectCodes) {
  pixtest::TestRoot root;
  auto settings = pixtest::settings720p();
  settings[16] = "2";  // 4:3 on a 1280x720 picture
  root.writeSettings(settings);
  std::string out = root.path("clip.vbs");
  pixtest::encodeTargas(out, movingBar(1280, 720, 4));
  StreamFields f = readFields(pixtest::readBytes(out));
  EXPECT_EQ(f.sequence.aspect, 2);
  // Code 7 is 60000/1001 pictures per second.
  EXPECT_EQ(f.sequence.frameRateCode, 7);
  EXPECT_TRUE(f.sequence.progressive);
  for (const Picture &p : f.pictures) EXPECT_TRUE(p.progressiveFrame);
}

TEST(StreamBits, AspectCodeIsTheOneAsked) {
  // Square samples and 16:9 describe the same 1920x1080 picture; the stream carries the code asked.
  for (const char *code : {"1", "2", "3", "4"}) {
    pixtest::TestRoot root;
    auto settings = pixtest::settings1080i();
    settings[16] = code;
    settings[10] = "2";  // a sequence header on every second picture
    root.writeSettings(settings);
    std::string out = root.path("clip.vbs");
    pixtest::encodeTargas(out, movingBar(1920, 1080, 4));
    auto bytes = pixtest::readBytes(out);
    StreamFields f = readFields(bytes);
    EXPECT_EQ(f.sequenceHeaders, 2);
    // The parsed fields hold just the last sequence header, so the bytes are walked again to check
    // the code in each one. bytes[i + 7] is the h[3] of readFields.
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
        EXPECT_EQ(bytes[i + 7] >> 4, std::atoi(code)) << "sequence header at " << i;
      }
    }
  }
}

TEST(StreamBits, SdSignalsTheMatrixItWasConvertedWith) {
  pixtest::TestRoot root;
  auto settings = pixtest::settings576i();
  settings[27] = settings[28] = settings[29] = "1";  // an HD format's values left in the file
  root.writeSettings(settings);
  std::string out = root.path("clip.vbs");
  pixtest::encodeTargas(out, movingBar(720, 576, 2));
  StreamFields f = readFields(pixtest::readBytes(out));
  EXPECT_EQ(f.sequence.matrix, 5);
  EXPECT_EQ(f.sequence.primaries, 5);
  EXPECT_EQ(f.sequence.transfer, 5);
  EXPECT_EQ(f.sequence.videoFormat, 1);
  // Main profile at Main level: the settings' 224 units are cut to the 112 Main level allows.
  EXPECT_EQ(f.sequence.profileAndLevel, 0x48);
  // That is 112 * 16384 = 1835008 bits.
  EXPECT_EQ(f.sequence.vbvUnits, 112);
}

// Both encodes run in the same process, so state carried over from the first would show up as a
// difference in the second.
TEST(StreamBits, TheSameFramesGiveTheSameBytes) {
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings1080i());
  auto frames = movingBar(1920, 1080, 12);
  std::string a = root.path("a.vbs"), b = root.path("b.vbs");
  pixtest::encodeTargas(a, frames);
  pixtest::encodeTargas(b, frames);
  auto bytesA = pixtest::readBytes(a);
  // A floor on the size, so that two empty or broken files cannot pass as equal.
  EXPECT_GT(bytesA.size(), 100000u);
  EXPECT_TRUE(bytesA == pixtest::readBytes(b));
}

// The settings are held as a function, so each test builds its own map when it runs and can change
// the rate in it without touching another case.
struct MuxCase {
  const char *name;
  std::map<int, std::string> (*settings)();
  const char *bitRate;
  int width, height;
  const char *fieldOrder;
};

class MultiplexedStream : public ::testing::TestWithParam<MuxCase> {};

TEST_P(MultiplexedStream, PassesTheVbvDelayCheckAndPlays) {
  const MuxCase &c = GetParam();
  pixtest::TestRoot root;
  auto settings = c.settings();
  settings[18] = c.bitRate;
  root.writeSettings(settings);
  std::string es = root.path("clip.vbs");
  pixtest::encodeTargas(es, movingBar(c.width, c.height, 45));
  // Checked before multiplexing and with ASSERT, because 0xFFFF states no delay and would leave
  // the multiplexer nothing to compare.
  for (const Picture &p : readFields(pixtest::readBytes(es)).pictures) ASSERT_NE(p.vbvDelay, 0xFFFF);

  plextest::MuxRun run;
  pixtest::muxVideoAlone(pixtest::readBytes(es), run);
  for (const auto &e : run.errors) ADD_FAILURE() << "error " << e.code << ": " << e.text;
  EXPECT_EQ(run.countWarnings(26), 0);
  for (const auto &w : run.warnings) ADD_FAILURE() << "warning " << w.code << ": " << w.text;
  ASSERT_GT(run.output.size(), 188u * 1000);

  // The skip comes after the multiplexer's checks, so those still count on a machine without the
  // tools.
  if (!plextest::haveTool("ffprobe") || !plextest::haveTool("ffmpeg"))
    GTEST_SKIP() << "needs ffprobe and ffmpeg";
  std::string ts = root.path("clip.ts");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // FFmpeg opens it.
  std::ofstream(ts, std::ios::binary)
      .write(reinterpret_cast<const char *>(run.output.data()),
             static_cast<std::streamsize>(run.output.size()));
  EXPECT_EQ(pixtest::decodeErrors(ts), "");
  pixtest::ProbeResult p = pixtest::probe(ts);
  EXPECT_EQ(p.width, c.width);
  EXPECT_EQ(p.height, c.height);
  EXPECT_EQ(p.fieldOrder, c.fieldOrder);
  EXPECT_EQ(p.frames, 45);
}

// A plain TEST, so it is listed under MultiplexedStream, while the parameterised cases are listed
// under Formats/MultiplexedStream. A test filter has to allow for both.
TEST(MultiplexedStream, PlexmuxChecksVbvDelayWithoutAWarning) {
  // The same through the console multiplexer, as a user would check a stream.
  pixtest::TestRoot root;
  root.writeSettings(pixtest::settings1080i());
  std::string es = root.path("clip.vbs"), ts = root.path("clip.ts");
  pixtest::encodeTargas(es, movingBar(1920, 1080, 30));
  std::string plexmux = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexmux/plexmux";
  // The error stream is joined to the output, so the empty output expected below covers messages
  // on either one.
  auto r = plextest::runCommand(plexmux + " -q -o '" + ts + "' --video '" + es +
                                "' PID=0x31 CheckVbvDelay=1 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
  EXPECT_GT(pixtest::readBytes(ts).size(), 188u * 1000);
}

// The case names become part of the test names and may hold just letters, digits and underscores.
// On the 10 Mbit/s case: 597 units would take 0.978 s to fill, or 88031 ticks of 90 kHz, more than
// 16 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Formats, MultiplexedStream,
    ::testing::Values(MuxCase{"hd1080i_30M", pixtest::settings1080i, "30000000", 1920, 1080, "tt"},
                      // 10 Mbit/s: the buffer is cut to what vbv_delay can describe
                      MuxCase{"hd1080i_10M", pixtest::settings1080i, "10000000", 1920, 1080, "tt"},
                      MuxCase{"sd576i_15M", pixtest::settings576i, "15000000", 720, 576, "tt"},
                      MuxCase{"hd720p_20M", pixtest::settings720p, "20000000", 1280, 720, "progressive"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
