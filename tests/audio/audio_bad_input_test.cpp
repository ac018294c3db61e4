// Inputs that are not clean audio: each ends in its numbered fatal error or in a quiet end of data,
// never in a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "audio_test_support.h"

namespace {

using audiotest::AudioMux;
using plextest::fixture;
using plextest::readFile;

// The same seed gives the same bytes, so a failing case can be repeated. With syncHeavy about a
// quarter of the bytes become 0xFF or 0x0B, the first sync bytes of MPEG audio and AC-3, which
// draws the parser into many false starts.
std::vector<uint8_t> noise(size_t n, uint32_t seed, bool syncHeavy) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto &b : v) {
    uint32_t r = rng();
    b = static_cast<uint8_t>(r);
    // Uses bits apart from the eight that form the plain byte. For r = 0x00010042, bits 8 and 9
    // are zero and bit 16 is set, so 0x42 becomes 0xFF; r = 0x00000142 keeps its 0x42.
    if (syncHeavy && (r >> 8) % 4 == 0) b = (r >> 16) & 1 ? 0xFF : 0x0B;
  }
  return v;
}

TEST(AudioBadInput, NeverAcquiredIsFatal19) {
  std::vector<uint8_t> twoFrames;
  // Two valid frames in a row, which are still too few for the stream to be acquired.
  audiotest::append(twoFrames, audiotest::ac3Frame(0x1C), 2);
  const std::pair<const char *, std::vector<uint8_t>> cases[] = {
      {"empty", {}},
      {"noise", noise(100000, 1, false)},
      {"all 0xFF", std::vector<uint8_t>(70000, 0xFF)},
      {"two frames only", twoFrames},
  };
  for (const auto &[what, bytes] : cases) {
    SCOPED_TRACE(what);
    AudioMux m(bytes);
    m.go();
    EXPECT_TRUE(m.run.initReturnedNull);
    // Must hold before the next lines may read errors[0].
    ASSERT_TRUE(m.failedWith(19));
    EXPECT_EQ(m.run.errors[0].text, "Audio never acquired.\n");
    EXPECT_NE(m.run.errors[0].header.find("PID = 0x0044"), std::string::npos);
  }
}

// The input ends inside a frame or after a stray byte: everything up to there is sent, no message.
TEST(AudioBadInput, TruncatedInputAndALoneTrailingByteEndQuietly) {
  const std::vector<uint8_t> ac3 = readFile(fixture("audio_48k.ac3"));
  const std::vector<uint8_t> mp2 = readFile(fixture("audio_48k.mp2"));
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    size_t expectSent;
  };
  std::vector<Case> cases;
  // With 1536-byte frames this is 32 whole frames (49152 bytes) and 848 bytes of the next. The
  // partial frame is still expected in the output.
  cases.push_back({"AC-3 cut inside a frame", {ac3.begin(), ac3.begin() + 50000}, 50000});
  // Ends three bytes into frame 30, counted from zero, at 46083 bytes. Those three bytes are sent
  // too, whereas the single stray byte of the later cases is dropped.
  cases.push_back({"AC-3 cut inside a header", {ac3.begin(), ac3.begin() + 1536 * 30 + 3}, 1536 * 30 + 3});
  std::vector<uint8_t> lone = mp2;
  lone.push_back(0x00);
  cases.push_back({"MPEG with a lone trailing byte", lone, mp2.size()});
  std::vector<uint8_t> loneAc3 = ac3;
  // 0x77 is the second AC-3 sync byte, so it cannot begin a frame.
  loneAc3.push_back(0x77);
  cases.push_back({"AC-3 with a lone trailing byte", loneAc3, ac3.size()});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AudioMux m(c.bytes);
    m.go();
    ASSERT_TRUE(m.run.errors.empty()) << m.run.errors[0].text;
    EXPECT_TRUE(m.run.warnings.empty());
    tsread::PidStream s = m.audioStream();
    ASSERT_EQ(s.es.size(), c.expectSent);
    EXPECT_TRUE(std::equal(s.es.begin(), s.es.end(), c.bytes.begin()));
    // The PES length field counts only what follows it, and the start code, stream id and the
    // field itself take 6 bytes. A 14-byte header with 1536 bytes of payload must declare 1544.
    for (const auto &p : s.pes) EXPECT_EQ(p.declaredLength, p.headerLength - 6 + p.payload.size());
  }
}

// The code depends on format, byte and phase. A bad first byte gives 13 for AC-3 and 15 for MPEG
// in either phase; a bad second byte gives 12 or 14 while multiplexing but 17 or 18 while
// skipping. For the second MPEG byte only the high four bits are reported, so 0x3D reads as 0x30.
TEST(AudioBadInput, WrongSyncBytesStopWithTheirCodes) {
  const std::vector<uint8_t> ac3 = readFile(fixture("audio_48k.ac3"));
  const std::vector<uint8_t> mp2 = readFile(fixture("audio_48k.mp2"));
  struct Case {
    const char *what;
    bool isAc3;
    int frame, offset;
    uint8_t value;
    // With six frames skipped, damage in frame 4 is met during skipping; with none skipped, frame
    // 10 is met during multiplexing.
    int skip;
    int code;
    const char *saw;
  } cases[] = {
      {"AC-3 first byte while multiplexing", true, 10, 0, 0x00, 0, 13, "Saw 0x00, should be 0x0B"},
      {"AC-3 second byte while multiplexing", true, 10, 1, 0x66, 0, 12, "Saw 0x66, should be 0x77"},
      {"AC-3 unknown fscod while multiplexing", true, 10, 4, 0xDC, 0, 12, "Saw 0xDC"},
      {"MPEG first byte while multiplexing", false, 10, 0, 0x12, 0, 15, "Saw 0x12, should be 0xFF"},
      {"MPEG second byte while multiplexing", false, 10, 1, 0x3D, 0, 14, "Saw 0x30, should be 0xF0"},
      {"MPEG bitrate_index 15 while multiplexing", false, 10, 2, 0xF4, 0, 14, "Saw 0xF4"},
      {"AC-3 second byte while skipping", true, 4, 1, 0x00, 6, 17, "Saw 0x00, should be 0x77"},
      {"MPEG second byte while skipping", false, 4, 1, 0x3D, 6, 18, "Saw 0x30, should be 0xF0"},
      {"AC-3 first byte while skipping", true, 4, 0, 0x0C, 6, 13, "Saw 0x0C, should be 0x0B"},
      {"MPEG first byte while skipping", false, 4, 0, 0xFE, 6, 15, "Saw 0xFE, should be 0xFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.isAc3 ? ac3 : mp2;
    // Frames are 1536 bytes in the AC-3 fixture and 576 in the MPEG one, so frame 10, offset 1 is
    // byte 15361 or 5761. A wrong stride would damage audio data instead of a header.
    bytes[static_cast<size_t>(c.frame) * (c.isAc3 ? 1536 : 576) + c.offset] = c.value;
    AudioMux m(bytes);
    m.audio.SkipFrames = c.skip;
    m.go();
    ASSERT_TRUE(m.failedWith(c.code)) << (m.run.errors.empty() ? "no error" : m.run.errors[0].text);
    EXPECT_NE(m.run.errors[0].text.find(c.saw), std::string::npos) << m.run.errors[0].text;
    EXPECT_NE(m.run.errors[0].header.find("PID = 0x0044"), std::string::npos);
  }
}

// A host that hands over only a few bytes per call loses nothing.
TEST(AudioBadInput, SmallReadsStillCarryTheWholeStream) {
  // Seven bytes per read splits frames, and often headers, across several calls.
  for (size_t chunk : {1000u, 100u, 7u}) {
    SCOPED_TRACE(chunk);
    AudioMux m(readFile(fixture("audio_44k.mp2")));
    m.input.maxChunk = chunk;
    const std::vector<uint8_t> input = m.input.bytes;
    m.go();
    ASSERT_TRUE(m.run.errors.empty()) << m.run.errors[0].text;
    EXPECT_EQ(m.audioStream().es, input);
  }
}

// Mutated fixtures and noise: any outcome but a crash, a hang or a malformed packet.
TEST(AudioBadInput, MutatedInputsNeverBreakTheOutput) {
  const std::vector<uint8_t> sources[] = {readFile(fixture("audio_48k.ac3")),
                                          readFile(fixture("audio_44k.mp2"))};
  // A fixed seed keeps the rounds the same from run to run, which the limit on rounds without
  // audio at the end relies on.
  std::mt19937 rng(7);
  int withoutAudio = 0;
  for (int round = 0; round < 24; ++round) {
    std::vector<uint8_t> bytes = sources[round % 2];
    // Keeps the whole, a half or a third of the source in turn, so the cut may fall inside a
    // frame.
    bytes.resize(bytes.size() / (1 + round % 3));
    int flips = 1 + round % 5;
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    // Rounds 3, 7, 11 and so on are odd, so the noise goes into the MPEG source only. Round 3, for
    // example, keeps the full length, overwrites four bytes, packs four units per PES and skips no
    // frames.
    if (round % 4 == 3) {
      auto n = noise(3000, round, true);
      bytes.insert(bytes.begin() + static_cast<long>(rng() % bytes.size()), n.begin(), n.end());
    }
    AudioMux m(bytes);
    m.audio.UnitsPerPES = 1 + round % 4;
    m.audio.SkipFrames = round % 3;
    if (round % 2) m.audio.StreamFlags |= SF_DATA_ALIGNMENT;
    m.go();
    SCOPED_TRACE(round);
    // A fatal error ends the run, so a second one must not follow it.
    ASSERT_LE(m.run.errors.size(), 1u);
    tsread::TsFile ts = m.read();
    EXPECT_EQ(ts.syncErrors, 0);
    const tsread::PidStream *s = ts.find(audiotest::kAudioPid);
    // Only a fatal error before the first audio packet leaves the stream without audio.
    if (m.run.errors.empty()) {
      ASSERT_NE(s, nullptr) << "a multiplex without a message carries no audio";
      ASSERT_FALSE(s->pes.empty());
    }
    if (!s) {
      // Reached only after a fatal error, since a run without one has already been required to
      // carry audio.
      ++withoutAudio;
      continue;
    }
    EXPECT_EQ(s->ccErrors, 0);
    // A fatal error cuts the last PES short; every other one is whole.
    size_t whole = s->pes.size() - (m.run.errors.empty() || s->pes.empty() ? 0 : 1);
    // Leaves out the last PES after a fatal error: with 10 packets and an error, 0 to 8 are
    // checked.
    for (size_t i = 0; i < whole; ++i) EXPECT_TRUE(s->pes[i].headerOk) << i;
  }
  // The rounds keep most of their frames: if most carried no audio, the checks above said nothing.
  EXPECT_LE(withoutAudio, 6);
}

}  // namespace
