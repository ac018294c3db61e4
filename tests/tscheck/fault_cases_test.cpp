// Streams with one fault made on purpose from a clean stream of plexmux: each reports exactly the
// indicator or buffer that the fault breaks, and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "analyser.h"
#include "report.h"
#include "test_command.h"
#include "tscheck.h"
#include "ts_edit.h"

using namespace tscheck_test;

namespace {

const std::string kPlexmux = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexmux/plexmux";
const std::string kFixtures = PLEXWRIGHT_FIXTURES;
constexpr int kVideo = 0x21, kAudio = 0x22, kPmt = 0x30;

Stream readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Stream(std::istreambuf_iterator<char>(f), {});
}

// A stream of ours: 480i MPEG-2 video and 48 kHz Layer II audio, at a transport rate with room to spare.
Stream muxed(const std::string &name, const std::string &settings, const std::string &audio = "audio_48k.mp2",
             const std::string &audioSettings = "") {
  // Each test runs in a process of its own, so each writes its own copy.
  std::string out =
      std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_" + name;
  auto r = plextest::runCommand(kPlexmux + " -q -o " + out + " " + settings + " --video " + kFixtures +
                                "/video/video_480i_cbr.m2v --audio " + kFixtures + "/" + audio + " " +
                                audioSettings + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  Stream s = readFile(out);
  std::remove(out.c_str());
  return s;
}

const Stream &base() {
  static const Stream s = muxed("base.ts", "TransportRate=10000000");
  return s;
}

tscheck::Results check(const Stream &s, tscheck::Options options = {}) {
  tscheck::Analyser a(options);
  // Fed in odd pieces, so that packets straddle the feeds.
  for (size_t at = 0; at < s.size(); at += 1000) a.feed(s.data() + at, std::min<size_t>(1000, s.size() - at));
  a.finish();
  return a.results();
}

// Every failed check as "name PID [what]".
std::set<std::string> failures(const tscheck::Results &r) {
  std::set<std::string> out;
  for (int i = 0; i < tscheck::kIndicatorCount; ++i) {
    const auto &x = r.indicators[static_cast<size_t>(i)];
    if (x.count == 0) continue;
    std::string name = tscheck::indicatorInfo(static_cast<tscheck::IndicatorId>(i)).name;
    if (x.pids.empty()) out.insert(name);
    for (int pid : x.pids) out.insert(name + " " + tscheck::pidText(pid));
  }
  for (const auto &b : r.buffers) {
    std::string name = std::string(tscheck::bufferName(b.kind)) + " " + tscheck::pidText(b.pid);
    if (b.overflows) out.insert(name + " overflow");
    if (b.underflows) out.insert(name + " underflow");
  }
  return out;
}

std::string listed(const std::set<std::string> &s) {
  std::string o;
  for (const auto &x : s) o += "[" + x + "] ";
  return o.empty() ? "(nothing)" : o;
}

bool isPid(const uint8_t *p, int pid) {
  return pidOf(p) == pid;
}

void dropAudioPackets(Stream &s) {
  size_t i = findPacket(s, 1.5, [](const uint8_t *p) { return isPid(p, kAudio) && !(p[1] & 0x40); });
  makeNull(packetAt(s, i));
  size_t j = findPacket(s, packetSeconds(s, i + 1),
                        [](const uint8_t *p) { return isPid(p, kAudio) && !(p[1] & 0x40); });
  makeNull(packetAt(s, j));
}

// As a multiplexer that left the table out would: its continuity counter runs on without a gap.
void removeTableForASecond(Stream &s, int pid) {
  int cc = -1;
  for (size_t i = 0; i < packetCount(s); ++i) {
    uint8_t *p = packetAt(s, i);
    if (!isPid(p, pid)) continue;
    double t = packetSeconds(s, i);
    if (t >= 1.0 && t < 2.0) {
      makeNull(p);
      continue;
    }
    cc = cc < 0 ? p[3] & 0x0F : (cc + 1) & 0x0F;
    p[3] = uint8_t((p[3] & 0xF0) | cc);
  }
}

void removePatForASecond(Stream &s) {
  removeTableForASecond(s, 0);
}
void removePmtForASecond(Stream &s) {
  removeTableForASecond(s, kPmt);
}

// The audio PES headers of 0.8 s lose their PTS (the field becomes stuffing), so two PTSs are 0.8 s apart.
void dropAudioPts(Stream &s) {
  for (size_t i = 0; i < packetCount(s); ++i) {
    uint8_t *p = packetAt(s, i);
    double t = packetSeconds(s, i);
    if (!isPid(p, kAudio) || !(p[1] & 0x40) || t < 1.0 || t >= 1.8) continue;
    uint8_t *h = p + ((p[3] & 0x20) ? 5 + p[4] : 4);
    if (!(h[7] & 0x80)) continue;
    h[7] &= 0x3F;
    for (int k = 0; k < 5; ++k) h[9 + k] = 0xFF;
  }
}

void breakPmtCrc(Stream &s) {
  uint8_t *p =
      packetAt(s, findPacket(s, 1.5, [](const uint8_t *q) { return isPid(q, kPmt) && (q[1] & 0x40); }));
  size_t section = 5 + p[4];
  size_t length = size_t(p[section + 1] & 0x0F) << 8 | p[section + 2];
  p[section + 3 + length - 1] ^= 0x5A;
}

void removePcrsFor200Ms(Stream &s) {
  for (size_t i = 0; i < packetCount(s); ++i) {
    double t = packetSeconds(s, i);
    if (t >= 1.0 && t < 1.2 && hasPcr(packetAt(s, i))) removePcr(packetAt(s, i));
  }
}

void movePcrBy2Us(Stream &s) {
  uint8_t *p = packetAt(s, findPacket(s, 1.5, [](const uint8_t *q) { return hasPcr(q); }));
  setPcr(p, pcrOf(p) + 54);  // 2 µs of 27 MHz
}

void setTransportError(Stream &s) {
  uint8_t *p =
      packetAt(s, findPacket(s, 1.5, [](const uint8_t *q) { return isPid(q, kVideo) && !hasPcr(q); }));
  p[1] |= 0x80;
}

void videoTooLate(Stream &s) {
  shiftStamps(s, kVideo, -90000 / 5);
}  // decoded 200 ms before it is all there

void audioTooEarly(Stream &s) {
  shiftStamps(s, kAudio, 90000);
}  // decoded a second later than planned

// Four audio packets back to back: TB_n takes them at 10 Mbit/s and drains at 2 Mbit/s.
void audioBurst(Stream &s) {
  for (size_t a = 0; a + 3 < packetCount(s); ++a) {
    if (!isPid(packetAt(s, a), kAudio)) continue;
    bool room = true;
    for (size_t k = 1; k <= 3; ++k) room = room && isPid(packetAt(s, a + k), 0x1FFF);
    if (!room) continue;
    size_t slot = a + 1;
    for (size_t j = a + 4; j < packetCount(s) && slot <= a + 3; ++j) {
      if (!isPid(packetAt(s, j), kAudio)) continue;
      std::copy(packetAt(s, j), packetAt(s, j) + kPacket, packetAt(s, slot++));
      makeNull(packetAt(s, j));
    }
    return;
  }
}

void corruptSyncByte(Stream &s) {
  packetAt(s, findPacket(s, 1.5, [](const uint8_t *q) { return isPid(q, 0x1FFF); }))[0] = 0x46;
}

void corruptTwoSyncBytes(Stream &s) {
  size_t i =
      findPacket(s, 1.5, [&](const uint8_t *q) { return isPid(q, 0x1FFF) && isPid(q + kPacket, 0x1FFF); });
  packetAt(s, i)[0] = 0x00;
  packetAt(s, i + 1)[0] = 0x00;
}

// From 1.5 s on every PCR and time stamp is a second later, without discontinuity_indicator.
void jumpTimeBase(Stream &s) {
  size_t from = findPacket(s, 1.5, [](const uint8_t *q) { return hasPcr(q); });
  Stream tail(s.begin() + static_cast<std::ptrdiff_t>(from * kPacket), s.end());
  shiftStamps(tail, kVideo, 90000);
  shiftStamps(tail, kAudio, 90000);
  for (size_t i = 0; i < packetCount(tail); ++i)
    if (hasPcr(packetAt(tail, i))) setPcr(packetAt(tail, i), pcrOf(packetAt(tail, i)) + 27000000);
  std::copy(tail.begin(), tail.end(), s.begin() + static_cast<std::ptrdiff_t>(from * kPacket));
}

struct FaultCase {
  const char *name;
  void (*edit)(Stream &);
  std::set<std::string> expected;
};

const FaultCase kCases[] = {
    {"dropped packets on one PID", dropAudioPackets, {"Continuity_count_error 0x0022"}},
    {"one second without a PAT", removePatForASecond, {"PAT_error_2 0x0000"}},
    {"a PMT with a broken CRC", breakPmtCrc, {"CRC_error 0x0030"}},
    {"one second without a PMT", removePmtForASecond, {"PMT_error_2 0x0030"}},
    {"0.8 s of audio without a PTS", dropAudioPts, {"PTS_error 0x0022"}},
    {"200 ms without a PCR", removePcrsFor200Ms, {"PCR_repetition_error 0x0021"}},
    {"one PCR moved by 2 us", movePcrBy2Us, {"PCR_accuracy_error 0x0021"}},
    {"a transport_error_indicator", setTransportError, {"Transport_error 0x0021"}},
    {"video multiplexed too late", videoTooLate, {"EB 0x0021 underflow"}},
    {"audio sent too early", audioTooEarly, {"B 0x0022 overflow"}},
    {"a burst into TB", audioBurst, {"TB 0x0022 overflow"}},
    {"a corrupted sync byte", corruptSyncByte, {"Sync_byte_error"}},
    {"two corrupted sync bytes in a row", corruptTwoSyncBytes, {"Sync_byte_error", "TS_sync_loss"}},
    {"a PCR jump without discontinuity_indicator",
     jumpTimeBase,
     {"PCR_discontinuity_indicator_error 0x0021"}},
};

}  // namespace

TEST(StreamCheckFaults, CleanBaseStreamPassesEveryCheck) {
  tscheck::Results r = check(base());
  EXPECT_EQ(failures(r), std::set<std::string>{}) << listed(failures(r));
  EXPECT_TRUE(r.timed);
  EXPECT_NEAR(r.transportRate, 10000000, 1);
  EXPECT_EQ(r.buffers.size(), 7u);  // TB, MB, EB of the video; TB, B of the audio; TBsys, Bsys
  EXPECT_LT(r.pcrJitterMaxNs, 100);
}

TEST(StreamCheckFaults, EachFaultReportsExactlyItsIndicator) {
  for (const FaultCase &c : kCases) {
    Stream s = base();
    c.edit(s);
    ASSERT_NE(s, base()) << c.name << ": the edit changed nothing";
    std::set<std::string> got = failures(check(s));
    EXPECT_EQ(got, c.expected) << c.name << ": got " << listed(got) << ", expected " << listed(c.expected);
  }
}

TEST(StreamCheckFaults, TheFaultsFirstOccurrenceIsWhereItWasMade) {
  Stream s = base();
  movePcrBy2Us(s);
  size_t moved = findPacket(s, 1.5, [](const uint8_t *q) { return hasPcr(q); });
  tscheck::Results r = check(s);
  const auto &x = r.indicators[static_cast<size_t>(tscheck::IndicatorId::PcrAccuracyError)];
  EXPECT_EQ(x.count, 1);
  EXPECT_EQ(x.firstPacket, static_cast<int64_t>(moved));
  EXPECT_NEAR(double(x.firstTime) / 27e6, packetSeconds(s, moved), 0.001);
  EXPECT_GT(r.pcrJitterMaxNs, 1500);
  EXPECT_LT(r.pcrJitterMaxNs, 2500);
}

TEST(StreamCheckFaults, DvbLimitsTightenThePcrRepetition) {
  // Without --dvb 40 ms PCRs pass; with it a PCR every 40 ms of packets still passes, and a gap of 80 ms
  // fails.
  Stream s = base();
  size_t first = findPacket(s, 1.0, [](const uint8_t *q) { return hasPcr(q); });
  removePcr(packetAt(s, first));
  EXPECT_EQ(failures(check(s)), std::set<std::string>{});
  tscheck::Options dvb;
  dvb.dvb = true;
  EXPECT_EQ(failures(check(s, dvb)), std::set<std::string>{"PCR_repetition_error 0x0021"});
}

TEST(StreamCheckFaults, OurStreamsAtTheirOwnRatePass) {
  tscheck::Results mp2 = check(muxed("own_rate_mp2.ts", ""));
  EXPECT_EQ(failures(mp2), std::set<std::string>{}) << listed(failures(mp2));
  // AC-3 with the multiplexer's AC-3 buffer rule (frame + 616 bytes) stays inside the 2592 bytes of B_n.
  tscheck::Results ac3 = check(muxed("own_rate_ac3.ts", "", "audio_48k.ac3", "AC3BufferRule=1"));
  EXPECT_EQ(failures(ac3), std::set<std::string>{}) << listed(failures(ac3));
  bool sawAc3 = false;
  for (const auto &st : ac3.streams) sawAc3 = sawAc3 || st.kind == tscheck::StreamKind::Ac3;
  EXPECT_TRUE(sawAc3);
}

TEST(StreamCheckFaults, Ac3BufferSizeIsAnOption) {
  // Without the rule the multiplexer fills the AC-3 decoder like an MPEG audio one, past 2592 bytes.
  Stream s = muxed("ac3_mpeg_rule.ts", "", "audio_48k.ac3");
  EXPECT_EQ(failures(check(s)), std::set<std::string>{"B 0x0022 overflow"});
  tscheck::Options larger;
  larger.ac3BufferSize = 3584;
  EXPECT_EQ(failures(check(s, larger)), std::set<std::string>{});
}

TEST(StreamCheckFaults, OtherPacketSizesGiveTheSameFindings) {
  const Stream &s = base();
  Stream m2ts, rs;
  for (size_t i = 0; i < packetCount(s); ++i) {
    const uint8_t *p = s.data() + i * kPacket;
    m2ts.insert(m2ts.end(), {0x01, 0x02, 0x03, 0x04});
    m2ts.insert(m2ts.end(), p, p + kPacket);
    rs.insert(rs.end(), p, p + kPacket);
    rs.insert(rs.end(), 16, 0x00);
  }
  tscheck::Results a = check(m2ts), b = check(rs);
  EXPECT_EQ(a.packetSize, 192);
  EXPECT_EQ(b.packetSize, 204);
  EXPECT_EQ(failures(a), std::set<std::string>{});
  EXPECT_EQ(failures(b), std::set<std::string>{});
  EXPECT_EQ(a.packets, static_cast<int64_t>(packetCount(s)));
  EXPECT_EQ(b.packets, static_cast<int64_t>(packetCount(s)));
}

TEST(StreamCheckFaults, GarbageIsASyncLoss) {
  Stream g(100000);
  for (size_t i = 0; i < g.size(); ++i) g[i] = uint8_t(i * 7 + (i >> 5));
  for (auto &b : g)
    if (b == 0x47) b = 0x48;
  tscheck::Results r = check(g);
  EXPECT_EQ(failures(r), std::set<std::string>{"TS_sync_loss"});
  EXPECT_EQ(r.packets, 0);
  EXPECT_FALSE(r.timed);
  EXPECT_EQ(failures(check(Stream{})), std::set<std::string>{"TS_sync_loss"});  // an empty file fails too
}

// A sync byte near the end of a file frames a packet only with a whole packet behind it: bytes that
// end in 0x47, or a packet cut short, are no transport stream and fail like garbage.
TEST(StreamCheckFaults, ASyncByteWithoutAWholePacketIsNoSync) {
  const Stream &s = base();
  Stream garbage(100000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7 + (i >> 5));
  for (auto &b : garbage)
    if (b == 0x47) b = 0x48;
  Stream garbageEndingInSync = garbage;
  garbageEndingInSync[garbage.size() - 100] = 0x47;
  Stream garbageThenShortPacket = garbage;
  garbageThenShortPacket.insert(garbageThenShortPacket.end(), s.begin(), s.begin() + 187);
  struct Case {
    const char *name;
    Stream bytes;
    bool syncLoss;
    int64_t packets;
  } cases[] = {
      {"one byte 0x47", Stream{0x47}, true, 0},
      {"187 bytes of a packet", Stream(s.begin(), s.begin() + 187), true, 0},
      {"garbage ending in 0x47 and 99 bytes", garbageEndingInSync, true, 0},
      {"garbage, then 187 bytes of a packet", garbageThenShortPacket, true, 0},
      {"one whole packet", Stream(s.begin(), s.begin() + 188), false, 1},
      {"two packets and a cut one", Stream(s.begin(), s.begin() + 2 * 188 + 100), false, 2},
  };
  for (const auto &c : cases) {
    tscheck::Results r = check(c.bytes);
    EXPECT_EQ(failures(r).count("TS_sync_loss"), c.syncLoss ? 1u : 0u) << c.name << ": " << listed(failures(r));
    EXPECT_EQ(r.packets, c.packets) << c.name;
  }
}

TEST(StreamCheckFaults, PeerStreamPassesWhatItShould) {
  if (!plextest::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  std::string out =
      std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_ffmpeg_cbr.ts";
  auto r = plextest::runCommand(
      "ffmpeg -v error -y -fflags +genpts -r 30000/1001 -i " + kFixtures + "/video/video_480i_cbr.m2v -i " +
      kFixtures + "/audio_48k.mp2 -map 0 -map 1 -c copy -f mpegts -muxrate 4000000 " + out + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  tscheck::Results res = check(readFile(out));
  std::remove(out.c_str());
  EXPECT_NEAR(res.transportRate, 4000000, 1);
  for (int i = 0; i < tscheck::kIndicatorCount; ++i)
    EXPECT_EQ(res.indicators[static_cast<size_t>(i)].count, 0)
        << tscheck::indicatorInfo(static_cast<tscheck::IndicatorId>(i)).name;
  // Its video's TB and EB pass and the system buffers pass. It sends video about 0.6 s before its
  // presentation, earlier than the pictures' vbv_delay asks, so MB_n backs up past its size; its audio
  // goes out in early bursts that overflow TB_n and B_n.
  std::set<std::string> got = failures(res);
  EXPECT_EQ(got, (std::set<std::string>{"MB 0x0100 overflow", "TB 0x0101 overflow", "B 0x0101 overflow"}))
      << listed(got);
  for (const auto &b : res.buffers)
    if (b.kind == tscheck::BufferKind::Multiplex) {
      EXPECT_EQ(b.method, "vbv_delay");
    }
}

// A stream whose pictures carry no vbv_delay (0xFFFF) is modelled by the leak method. plexmux, at the
// rate it picks, warns of seven video decoder underflows on it from 0.96 s on; the checker, from its
// own model, finds the same seven, the first at the same time.
TEST(StreamCheckFaults, LeakMethodAgreesWithTheMultiplexersOwnWarnings) {
  std::string out =
      std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_leak.ts";
  auto r = plextest::runCommand(kPlexmux + " -q -o " + out + " --video " + kFixtures +
                                "/video_480i.m2v --audio " + kFixtures + "/audio_48k.mp2 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  int warned = 0;
  for (size_t at = r.output.find("Video decoder underflow"); at != std::string::npos;
       at = r.output.find("Video decoder underflow", at + 1))
    ++warned;
  tscheck::Results res = check(readFile(out));
  std::remove(out.c_str());
  EXPECT_EQ(failures(res), std::set<std::string>{"EB 0x0021 underflow"});
  for (const auto &b : res.buffers) {
    if (b.pid != kVideo) continue;
    if (b.kind == tscheck::BufferKind::Multiplex) {
      EXPECT_EQ(b.method.rfind("leak", 0), 0u) << b.method;
    }
    if (b.kind == tscheck::BufferKind::Elementary) {
      EXPECT_EQ(b.underflows, warned);
      EXPECT_NEAR(double(b.firstEventTime) / 27e6, 0.96, 0.01);
    }
  }
}

// A stream the PMT names that stops 5 s before the others end: PID_error on it alone.
TEST(StreamCheckFaults, AStreamThatStopsIsAPidError) {
  std::string out =
      std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_short_audio.ts";
  auto r = plextest::runCommand(kPlexmux + " -q -o " + out + " --video " + kFixtures +
                                "/video/video_10s_cbr.m2v --audio " + kFixtures + "/audio_48k.mp2 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  tscheck::Results res = check(readFile(out));
  std::remove(out.c_str());
  EXPECT_EQ(failures(res), std::set<std::string>{"PID_error 0x0022"});
}

namespace {
struct Cut {
  std::string path;
  off_t to;
  bool done = false;
};
int32_t cutOnFirstProgress(int64_t, int64_t, void *user) {
  auto *cut = static_cast<Cut *>(user);
  if (!cut->done) {
    EXPECT_EQ(::truncate(cut->path.c_str(), cut->to), 0);
  }
  cut->done = true;
  return 0;
}
}  // namespace

// A file cut shorter while it is checked (a recording rewritten, a log rotated) must not end the
// process with SIGBUS at the first mapped page past its new end: the check fails as a read error.
TEST(StreamCheckFaults, AFileCutShorterWhileCheckedIsAReadError) {
  std::string path = std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_cut.ts";
  Stream s;
  while (s.size() < (24u << 20)) s.insert(s.end(), base().begin(), base().end());
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(s.data()), static_cast<std::streamsize>(s.size()));
  }
  for (off_t to : {off_t(0), off_t(3 << 20) + 100}) {
    Cut cut{path, to};
    TsCheck *check = tscheck_new(nullptr);
    ASSERT_NE(check, nullptr);
    errno = 0;
    EXPECT_EQ(tscheck_file(check, path.c_str(), cutOnFirstProgress, &cut), -1) << "cut to " << to;
    EXPECT_EQ(errno, EIO) << "cut to " << to;
    tscheck_free(check);
    // Restored, the same file checks whole again.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(s.data()), static_cast<std::streamsize>(s.size()));
  }
  TsCheck *check = tscheck_new(nullptr);
  EXPECT_EQ(tscheck_file(check, path.c_str(), nullptr, nullptr), 0);
  tscheck_free(check);
  std::remove(path.c_str());
}
