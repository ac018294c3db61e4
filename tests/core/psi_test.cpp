#include <gtest/gtest.h>

#include "core_test_util.h"
#include "psi/crc32.h"
#include "psi/psi_sections.h"

using namespace plex;
using namespace coretest;
using plextest::MuxRun;
using plextest::runMux;

namespace {
std::vector<uint8_t> withoutCrc(std::vector<uint8_t> s) {
  s.resize(s.size() - 4);
  return s;
}
// The first complete section on `pid` in the output (sections fit one packet in these tests).
std::vector<uint8_t> firstSection(const MuxRun &run, int pid) {
  for (auto &p : packetsOf(run)) {
    if (p.pid() != pid || !p.start()) continue;
    const uint8_t *s = p.p + p.payloadOffset() + 1 + p.p[p.payloadOffset()];
    int length = 3 + ((s[1] & 0x0F) << 8 | s[2]);
    return std::vector<uint8_t>(s, s + length);
  }
  return {};
}
}  // namespace

TEST(Crc32, ASectionIncludingItsCrcHasCrcZero) {
  auto pat = buildPat(1, 0, 0, {{1, 0x30}});
  EXPECT_EQ(crc32Mpeg(pat.data(), pat.size()), 0u);
  auto pmt = buildPmt({1, 3, 0x21, {0x05, 0x04, 'H', 'D', 'M', 'V'}, {{0x02, 0x21, {}}}});
  EXPECT_EQ(crc32Mpeg(pmt.data(), pmt.size()), 0u);
  // The check value of this CRC over "123456789".
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32Mpeg(digits, 9), 0x0376E6E7u);
}

TEST(PsiSections, PatWithNetworkPidAndSeveralPrograms) {
  auto pat = buildPat(0x1234, 5, 0x10, {{1, 0x30}, {2, 0x1FF0}});
  std::vector<uint8_t> expected{0x00, 0xB0, 0x15, 0x12, 0x34, 0xCB, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x10,
                                0x00, 0x01, 0xE0, 0x30, 0x00, 0x02, 0xFF, 0xF0};
  EXPECT_EQ(withoutCrc(pat), expected);
  EXPECT_EQ(pat.size(), 24u);
}

TEST(PsiSections, PmtWithProgramAndStreamDescriptors) {
  PmtDescription d;
  d.programNumber = 7;
  d.version = 2;
  d.pcrPid = 0x21;
  d.programDescriptors = {0x05, 0x02, 'A', 'B'};
  d.streams = {{0x02, 0x21, {}}, {0x81, 0x24, {0x0A, 0x04, 'e', 'n', 'g', 0x00}}};
  auto pmt = buildPmt(d);
  std::vector<uint8_t> expected{0x02, 0xB0, 0x21, 0x00, 0x07, 0xC5, 0x00, 0x00, 0xE0, 0x21, 0xF0, 0x04,
                                0x05, 0x02, 'A',  'B',  0x02, 0xE0, 0x21, 0xF0, 0x00, 0x81, 0xE0, 0x24,
                                0xF0, 0x06, 0x0A, 0x04, 'e',  'n',  'g',  0x00};
  EXPECT_EQ(withoutCrc(pmt), expected);
  EXPECT_EQ(pmt.size(), 16u + 4 + 5 + 11);
}

TEST(PsiSections, EmptyPmtCarriesThePreviousVersion) {
  auto e = buildEmptyPmt(1, 0, 0x21);
  std::vector<uint8_t> expected{0x02, 0xB0, 0x0D, 0x00, 0x01, 0xC1 | (31 << 1), 0x00, 0x00, 0xE0, 0x21, 0xF0, 0x00};
  EXPECT_EQ(withoutCrc(e), expected);
  EXPECT_EQ(crc32Mpeg(e.data(), e.size()), 0u);
}

TEST(PsiStreams, FirstRoundThenRepetitionAtTheConfiguredRate) {
  DataMux m(50, 100000, 1000000);
  MuxRun run;
  runMux(m.c.cfg, run);
  ASSERT_FALSE(run.initReturnedNull);
  auto pk = packetsOf(run);
  ASSERT_GT(pk.size(), 10u);
  EXPECT_EQ(pk[0].pid(), 0);
  EXPECT_EQ(pk[1].pid(), 0x30);
  // PAT and PMT every 100 ms: at 1 Mbit/s a packet lasts 1.504 ms, so every 66.5 packets.
  std::vector<size_t> patAt, pmtAt;
  for (size_t i = 0; i < pk.size(); ++i) {
    if (pk[i].pid() == 0) patAt.push_back(i);
    if (pk[i].pid() == 0x30) pmtAt.push_back(i);
  }
  ASSERT_GE(patAt.size(), 5u);
  for (size_t i = 1; i < patAt.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(patAt[i] - patAt[i - 1]), 66.5, 1.0);
    EXPECT_EQ(pk[patAt[i]].cc(), static_cast<int>(i % 16));
  }
  // A slot taken by another stream may shift one repetition by a packet or two, never the grid.
  for (size_t i = 1; i < pmtAt.size(); ++i) EXPECT_NEAR(static_cast<double>(pmtAt[i] - pmtAt[i - 1]), 66.5, 2.0);
  EXPECT_NEAR(static_cast<double>(pmtAt.back() - pmtAt.front()) / (pmtAt.size() - 1), 66.5, 0.5);
  auto pmt = firstSection(run, 0x30);
  std::vector<uint8_t> expected{0x02, 0xB0, 0x12, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE0, 0x21,
                                0xF0, 0x00, 0x06, 0xE0, 0x40, 0xF0, 0x00};
  EXPECT_EQ(withoutCrc(pmt), expected);
}

TEST(PsiStreams, ProgramWithoutStreamsGetsEmptyLoopAndWarning9) {
  OneProgram c;
  MuxRun run;
  runMux(c.cfg, run);
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_EQ(run.warnings[0].code, 9);
  EXPECT_EQ(run.warnings[0].text, "Program1: No elementary streams seen: created empty PMT.\n");
  EXPECT_EQ(run.warnings[0].header, "\nWarning: packet = 0, time = 0.00s\n");
  auto pmt = firstSection(run, 0x30);
  EXPECT_EQ(pmt.size(), 16u);
}

TEST(PsiStreams, SharedPmtPidSendsBothSectionsInOneStream) {
  DataMux m(80, 50000, 1000000);
  m.c.addProgramSharingThePmtPid();
  MuxRun run;
  runMux(m.c.cfg, run);
  auto pk = packetsOf(run);
  // Both sections are due together from the first round on and share every PMT packet.
  int pmtPackets = 0;
  for (auto &p : pk) {
    if (p.pid() != 0x30) continue;
    ++pmtPackets;
    const uint8_t *s = p.p + p.payloadOffset() + 1;
    int firstLength = 3 + ((s[1] & 0x0F) << 8 | s[2]);
    EXPECT_EQ(s[3] << 8 | s[4], 1);
    EXPECT_EQ(s[firstLength], 0x02);
    EXPECT_EQ(s[firstLength + 3] << 8 | s[firstLength + 4], 2);
  }
  EXPECT_GE(pmtPackets, 3);
  int pcrOnly = 0;
  for (auto &p : pk) pcrOnly += p.pid() == 0x21 || p.pid() == 0x22;
  EXPECT_GT(pcrOnly, 0);
}

TEST(PsiStreams, EmptyPmtFirstGoesJustBeforeTheRealOneWithDiscontinuity) {
  OneProgram c;
  c.prog.PIDWord |= PROG_EMPTY_PMT_FIRST;
  MuxRun run;
  runMux(c.cfg, run);
  auto pk = packetsOf(run);
  const Packet *first = nullptr;
  for (auto &p : pk)
    if (p.pid() == 0x30 && !first) first = &p;
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->hasAf());
  EXPECT_EQ(first->p[5] & 0x80, 0x80);
  const uint8_t *s = first->p + first->payloadOffset() + 1;
  EXPECT_EQ(s[5], 0xC1 | (31 << 1));  // the empty one, version 31
  EXPECT_EQ(s[2], 0x0D);
  EXPECT_EQ(s[16], 0x02);  // the real PMT follows in the same packet
  EXPECT_EQ(s[16 + 5], 0xC1);
  int pmtWithEmpty = 0;
  for (auto &p : pk)
    if (p.pid() == 0x30 && (p.p[p.payloadOffset() + 1 + 5] == (0xC1 | (31 << 1)))) ++pmtWithEmpty;
  EXPECT_EQ(pmtWithEmpty, 1);
}

TEST(PsiStreams, SectionSizeLimits) {
  struct Case {
    int programs;
    int pmtDescriptorBytes;
    int fatalCode;  // 0 = accepted
  } cases[] = {{252, 0, 0}, {253, 0, 6}, {1, 1024 - 16, 0}, {1, 1025 - 16, 7}};
  for (const auto &tc : cases) {
    std::vector<ProgramRecord> progs(static_cast<size_t>(tc.programs));
    for (int i = 0; i < tc.programs; ++i) {
      progs[i].ProgramNumber = i + 1;
      progs[i].PIDWord = 0x21 | (static_cast<uint32_t>(0x100 + i) << PROG_PMT_PID_SHIFT);
      progs[i].PCRInterval = 100;
      if (i + 1 < tc.programs) progs[i].Next = &progs[i + 1];
    }
    std::vector<uint8_t> desc(static_cast<size_t>(tc.pmtDescriptorBytes), 0x00);
    DescriptorList list[2] = {{static_cast<int32_t>(desc.size()), desc.data()}, {0, nullptr}};
    if (tc.pmtDescriptorBytes) progs[0].ProgramDescriptors = list;
    MuxConfig cfg{};
    cfg.PSIFlags = PSI_GENERATE_PSI;
    cfg.PSIPATrep = cfg.PSIPMTrep = 1;
    cfg.Programs = progs.data();
    cfg.TransportRate = 30000000;
    cfg.Duration.Seconds = 1;  // keep the run short
    MuxRun run;
    runMux(cfg, run);
    if (tc.fatalCode) {
      ASSERT_TRUE(run.initReturnedNull) << tc.programs;
      ASSERT_EQ(run.errors.size(), 1u);
      EXPECT_EQ(run.errors[0].code, tc.fatalCode);
      if (tc.fatalCode == 6) {
        EXPECT_EQ(run.errors[0].text, "PAT size = 1024, exceeds single section limit.\n");
        EXPECT_EQ(run.errors[0].header, "\nFatal Error: packet = 0, PID = 0x0000, time = 0.00s\n");
      } else {
        EXPECT_EQ(run.errors[0].text, "PMT size = 1025, exceeds single section limit.\n");
        EXPECT_EQ(run.errors[0].header, "\nFatal Error: packet = 0, PID = 0x0100, time = 0.00s\n");
      }
    } else {
      EXPECT_FALSE(run.initReturnedNull) << tc.programs << " " << tc.pmtDescriptorBytes;
      EXPECT_TRUE(run.errors.empty());
    }
  }
}

TEST(PsiStreams, RepetitionRateChecksAndPsiBitrateWarning) {
  {
    OneProgram c;
    c.cfg.PSIPATrep = 0;
    MuxRun run;
    runMux(c.cfg, run);
    ASSERT_TRUE(run.initReturnedNull);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].code, 41);
    EXPECT_EQ(run.errors[0].text, "PSIPATrep = 0.000000, must be greater than zero.\n");
    EXPECT_EQ(run.errors[0].header, "\nFatal Error: packet = 0, PID = 0x0000, time = 0.00s\n");
  }
  {
    OneProgram c;
    c.cfg.PSIPMTrep = -2;
    MuxRun run;
    runMux(c.cfg, run);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].code, 42);
    EXPECT_EQ(run.errors[0].text, "PSIPMTrep = -2.000000, must be greater than zero.\n");
    EXPECT_EQ(run.errors[0].header, "\nFatal Error: packet = 0, time = 0.00s\n");
  }
  {
    OneProgram c;
    c.cfg.PSIPATrep = c.cfg.PSIPMTrep = 40;  // 2 x 40 x 1504 = 120320 bit/s on PIDs 0 and 0x30
    c.cfg.Duration.Seconds = 1;
    MuxRun run;
    runMux(c.cfg, run);
    ASSERT_TRUE(run.hasWarning(16));
    for (auto &w : run.warnings)
      if (w.code == 16) {
        EXPECT_EQ(w.text, "PSI aggregate bitrate exceeds 80Kbps limit by 40320 bps.\n");
        EXPECT_EQ(w.header, "\nWarning: packet = 0, pid = 0x0030, time = 0.00s\n");
      }
  }
}

// A section that starts in a packet after the end of a continued one is announced by a pointer_field,
// so a decoder that resynchronises on payload_unit_start finds it.
TEST(PsiStreams, SectionAfterAContinuedOneGetsAPointerField) {
  OneProgram c;
  c.addProgramSharingThePmtPid();
  std::vector<uint8_t> desc(184, 0x00);  // program 1's PMT: 200 bytes, two packets
  DescriptorList list[2] = {{static_cast<int32_t>(desc.size()), desc.data()}, {0, nullptr}};
  c.prog.ProgramDescriptors = list;
  c.cfg.TransportRate = 1000000;
  c.cfg.Duration.Seconds = 1;
  MuxRun run;
  runMux(c.cfg, run);
  std::vector<Packet> pmt;
  for (auto &p : packetsOf(run))
    if (p.pid() == 0x30) pmt.push_back(p);
  ASSERT_GE(pmt.size(), 2u);
  EXPECT_TRUE(pmt[0].start());
  ASSERT_TRUE(pmt[1].start());
  const uint8_t *payload = pmt[1].p + pmt[1].payloadOffset();
  const int rest = 200 - 183;  // what the first packet could not carry after its pointer_field
  EXPECT_EQ(payload[0], rest);
  const uint8_t *b = payload + 1 + rest;
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[3] << 8 | b[4], 2);
  EXPECT_EQ(crc32Mpeg(b, 16), 0u);
}

namespace {
// Sections of one PID read as a decoder reads them: a section starts only at the pointer_field of a
// packet with payload_unit_start, or right after the end of the previous section; 0xFF after a
// section is stuffing up to the end of the packet.
struct SectionRead {
  std::vector<std::vector<uint8_t>> sections;
  int startsWithoutPointer = 0;  // a section began in a packet without payload_unit_start
};
SectionRead readSections(const MuxRun &run, int pid) {
  SectionRead out;
  std::vector<uint8_t> current;
  bool inSection = false;
  auto sectionLength = [](const std::vector<uint8_t> &s) { return 3 + ((s[1] & 0x0F) << 8 | s[2]); };
  for (auto &p : packetsOf(run)) {
    if (p.pid() != pid || !p.hasPayload()) continue;
    int pos = p.payloadOffset();
    int sectionStart = -1;
    if (p.start()) {
      sectionStart = pos + 1 + p.p[pos];
      pos += 1;
    }
    while (pos < 188) {
      if (!inSection) {
        if (p.p[pos] == 0xFF) break;
        if (sectionStart < 0) {
          ++out.startsWithoutPointer;
          break;
        }
        if (pos < sectionStart) {
          pos = sectionStart;
          continue;
        }
        inSection = true;
        current.clear();
      }
      current.push_back(p.p[pos++]);
      if (current.size() >= 3 && static_cast<int>(current.size()) == sectionLength(current)) {
        out.sections.push_back(current);
        inSection = false;
        sectionStart = p.start() ? pos : -1;  // the next may follow at once where a pointer_field is
      }
    }
  }
  return out;
}
bool isEmptyPmtOf(const std::vector<uint8_t> &s, int programNumber) {
  return s.size() == 16 && s[0] == 0x02 && (s[3] << 8 | s[4]) == programNumber && s[5] == (0xC1 | (31 << 1));
}
}  // namespace

// Programs sharing a PMT PID: each one-time empty PMT is sent exactly once, whichever program asks
// for it, and then leaves the stream.
TEST(PsiStreams, EmptyPmtFirstOnASharedPidIsSentOnce) {
  struct Case {
    bool first, second;
  } cases[] = {{false, true}, {true, false}, {true, true}};
  for (const auto &tc : cases) {
    DataMux m(200, 100000, 1000000);
    m.c.addProgramSharingThePmtPid();
    if (tc.first) m.c.prog.PIDWord |= PROG_EMPTY_PMT_FIRST;
    if (tc.second) m.c.second.PIDWord |= PROG_EMPTY_PMT_FIRST;
    MuxRun run;
    runMux(m.c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    auto read = readSections(run, 0x30);
    int empty1 = 0, empty2 = 0, real2 = 0;
    for (auto &s : read.sections) {
      EXPECT_EQ(crc32Mpeg(s.data(), s.size()), 0u);
      empty1 += isEmptyPmtOf(s, 1);
      empty2 += isEmptyPmtOf(s, 2);
      real2 += s[0] == 0x02 && (s[3] << 8 | s[4]) == 2 && s[5] == 0xC1;
    }
    EXPECT_EQ(empty1, tc.first ? 1 : 0) << tc.first << tc.second;
    EXPECT_EQ(empty2, tc.second ? 1 : 0) << tc.first << tc.second;
    EXPECT_GE(real2, 10);
    EXPECT_EQ(read.startsWithoutPointer, 0);
  }
}

// A continued section whose rest leaves exactly one byte of the packet: there is no room for a
// pointer_field and a section start after it, so the next section waits for a packet of its own.
TEST(PsiStreams, NoSectionStartsInALastByteWithoutPointerField) {
  struct Case {
    int descriptorBytes;  // program 1's PMT = 16 + 5 (the data stream) + this
  } cases[] = {{345}, {344}, {346}, {184}, {350}};  // 345: 183 + 183 bytes, the rest one short of a packet
  for (const auto &tc : cases) {
    DataMux m(100, 100000, 1000000);
    OneProgram &c = m.c;
    c.addProgramSharingThePmtPid();
    std::vector<uint8_t> desc(static_cast<size_t>(tc.descriptorBytes), 0x00);
    DescriptorList list[2] = {{static_cast<int32_t>(desc.size()), desc.data()}, {0, nullptr}};
    c.prog.ProgramDescriptors = list;
    MuxRun run;
    runMux(c.cfg, run);
    ASSERT_FALSE(run.initReturnedNull);
    auto read = readSections(run, 0x30);
    EXPECT_EQ(read.startsWithoutPointer, 0) << tc.descriptorBytes;
    int program1 = 0, program2 = 0;
    for (auto &s : read.sections) {
      ASSERT_EQ(crc32Mpeg(s.data(), s.size()), 0u) << tc.descriptorBytes;
      program1 += (s[3] << 8 | s[4]) == 1;
      program2 += (s[3] << 8 | s[4]) == 2;
    }
    EXPECT_GE(program1, 9) << tc.descriptorBytes;
    EXPECT_EQ(program2, program1) << tc.descriptorBytes;
  }
}
