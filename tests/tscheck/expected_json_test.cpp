// The checker's JSON for the committed streams, and for copies of one with faults made here, against
// the JSON the checker gave for the same bytes when it ran in a single thread and copied every packet
// (tests/tscheck/expected/, written by make_expected_json.sh with that build). However it reads a
// stream, through a mapped file with its threads (plexwright-cli check) or fed in pieces of odd
// sizes, the checker gives the same figures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "analyser.h"
#include "report.h"
#include "test_command.h"
#include "ts_edit.h"

using namespace tscheck_test;

namespace {

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";
const std::string kFixtures = PLEXWRIGHT_FIXTURES;
const std::string kExpected = std::string(PLEXWRIGHT_SOURCE_DIR) + "/tests/tscheck/expected/";

Stream readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Stream(std::istreambuf_iterator<char>(f), {});
}

// Every 50th packet gone: continuity errors, and video cut short.
void dropPackets(Stream &s) {
  Stream out;
  for (size_t i = 0; i < packetCount(s); ++i)
    if (i % 50 != 49) out.insert(out.end(), packetAt(s, i), packetAt(s, i) + kPacket);
  s = out;
}

// Bits flipped all over: headers, PCRs, time stamps and start codes among them.
void flipBytes(Stream &s) {
  for (size_t i = 1; i <= 400; ++i) s[(i * 7919) % s.size()] ^= uint8_t(1 << (i % 8));
}

// Bytes cut out in two places, so that sync is lost and found again.
void cutBytes(Stream &s) {
  s.erase(s.begin() + 250000, s.begin() + 250037);
  s.erase(s.begin() + 100000, s.begin() + 101000);
}

// Noise inside the stream, and a stream that ends in the middle of a packet.
void insertNoise(Stream &s) {
  Stream noise(5000);
  uint32_t x = 12345;
  for (auto &b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
  s.insert(s.begin() + 200000, noise.begin(), noise.end());
  s.resize(s.size() - 100);
}

struct Case {
  const char *name;
  const char *source;  // in tests/fixtures
  void (*edit)(Stream &);
};
const Case kCases[] = {
    {"data_packets.ts", "data_packets.ts", nullptr},
    {"ts188_av.ts", "es_tools/ts188_av.ts", nullptr},
    {"ts192_av.m2ts", "es_tools/ts192_av.m2ts", nullptr},
    {"ts204_av.ts", "es_tools/ts204_av.ts", nullptr},
    {"av.ts", "project/av.ts", nullptr},
    {"dropped.ts", "es_tools/ts188_av.ts", dropPackets},
    {"flipped.ts", "es_tools/ts188_av.ts", flipBytes},
    {"cut.ts", "es_tools/ts188_av.ts", cutBytes},
    {"noise.ts", "es_tools/ts188_av.ts", insertNoise},
};

// The case's stream written where the checker can read it, and its folder.
std::string writeCase(const Case &c, const std::string &dir) {
  Stream s = readFile(kFixtures + "/" + c.source);
  EXPECT_FALSE(s.empty()) << c.source;
  if (c.edit) c.edit(s);
  std::ofstream(dir + c.name, std::ios::binary).write(reinterpret_cast<const char *>(s.data()),
                                                      static_cast<std::streamsize>(s.size()));
  return dir + c.name;
}

// plexwright-cli check --json, run in the stream's folder so that the JSON names it as the expected does.
std::string cliJson(const std::string &cli, const std::string &dir, const std::string &name) {
  auto r = plextest::runCommand("cd " + dir + " && " + cli + " check --json " + name + ".json " + name +
                                " > /dev/null 2>&1");
  EXPECT_TRUE(r.status == 0 || r.status == 1) << name << ": exit status " << r.status;
  Stream j = readFile(dir + name + ".json");
  return std::string(j.begin(), j.end());
}

std::string fedJson(const std::string &path, const std::string &name) {
  Stream s = readFile(path);
  tscheck::Analyser a(tscheck::Options{});
  for (size_t at = 0; at < s.size(); at += 997) a.feed(s.data() + at, std::min<size_t>(997, s.size() - at));
  a.finish();
  return tscheck::renderJson(a.results(), name);
}

}  // namespace

TEST(ExpectedJson, FileAndFeedsGiveTheSingleThreadedFigures) {
  std::string dir = std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_expected/";
  std::filesystem::create_directories(dir);
  // make_expected_json.sh: the reference build writes the expected JSON instead.
  const char *reference = std::getenv("TSCHECK_WRITE_EXPECTED");
  for (const Case &c : kCases) {
    std::string path = writeCase(c, dir);
    if (reference) {
      std::ofstream(kExpected + c.name + ".json", std::ios::binary) << cliJson(reference, dir, c.name);
      continue;
    }
    std::string expected;
    {
      Stream e = readFile(kExpected + c.name + ".json");
      expected.assign(e.begin(), e.end());
    }
    ASSERT_FALSE(expected.empty()) << "no expected JSON for " << c.name;
    EXPECT_EQ(cliJson(kCli, dir, c.name), expected) << c.name << " through plexwright-cli check";
    EXPECT_EQ(fedJson(path, c.name), expected) << c.name << " fed in pieces";
  }
  std::filesystem::remove_all(dir);
}
