// plexwright-cli check: the table, the exit statuses, and JSON and HTML reports that stand alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_command.h"

namespace {

const std::string kCli = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexwright-cli/plexwright-cli";
const std::string kPlexmux = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexmux/plexmux";
const std::string kFixtures = PLEXWRIGHT_FIXTURES;
// Each test runs in a process of its own: its files carry the process id.
const std::string kDir =
    std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/tscheck/" + std::to_string(getpid()) + "_";

// The files of this process go when it ends.
struct Cleanup {
  // kDir is a name prefix, not a folder: its parent is tests/tscheck and its last part is, say,
  // "1234_". An entry goes when its name starts with that, which covers both 1234_report.json and
  // the folder "1234_" that generateFolder fills; the underscore keeps process 123 from matching
  // 1234's files. This object must stay defined after kDir, because statics of one file are
  // destroyed in reverse order and kDir is still read here. It also runs when haveTool ends the
  // program through std::exit.
  ~Cleanup() {
    std::error_code ignored;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::filesystem::path(kDir).parent_path(), ignored))
      if (entry.path().filename().string().rfind(std::filesystem::path(kDir).filename().string(), 0) == 0)
        std::filesystem::remove_all(entry.path(), ignored);
  }
} cleanup;

// Binary mode keeps the bytes as they are, since this also loads transport streams. A file that
// cannot be opened gives an empty string, not an error.
std::string readText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string cleanStream() {
  // The static's initialiser runs once per process, so the stream is multiplexed on the first call
  // and later calls only return its path. Tests share that one file and must not change it;
  // faultyStream edits a copy in memory and writes it under another name.
  static const std::string path = [] {
    std::string out = kDir + "cli_clean.ts";
    plextest::runCommand(kPlexmux + " -q -o " + out + " --video " + kFixtures +
                         "/video/video_480i_cbr.m2v --audio " + kFixtures + "/audio_48k.mp2");
    return out;
  }();
  return path;
}

// The clean stream with one PCR moved by 2 µs (packet 2 carries the first PCR; the tenth PCR moves).
std::string faultyStream() {
  std::string out = kDir + "cli_faulty.ts";
  std::string s = readText(cleanStream());
  int seen = 0;
  // Whole 188-byte packets only; writing the bound as at + 188 also keeps an empty or short file
  // out of the loop, where size() - 188 would wrap round.
  for (size_t at = 0; at + 188 <= s.size(); at += 188) {
    auto *p = reinterpret_cast<unsigned char *>(&s[at]);
    // A packet has a PCR when it has an adaptation field (0x20), that field holds at least the
    // flags byte and six PCR bytes (7), and the PCR flag (0x10) is set. The order matters: ++seen
    // runs only for packets that pass all three, so it counts PCRs and not packets. The first nine
    // are skipped and the tenth falls through to the edit.
    if (!((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10)) || ++seen != 10) continue;
    p[11] = static_cast<unsigned char>(p[11] + 54 >= 300 ? p[11] : p[11] + 54);  // extension stays below 300
    break;
  }
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before a command is given its path.
  std::ofstream(out, std::ios::binary) << s;
  return out;
}

// A fresh folder for a generate run: the settings file, the 480i fixture as video.vbs and out/.
std::filesystem::path generateFolder(const std::string &name) {
  namespace fs = std::filesystem;
  // kDir has no trailing slash, so the slash operator adds one and the folder becomes <pid>_/name,
  // one level below a folder that create_directories also has to make.
  fs::path dir = fs::path(kDir) / name;
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  fs::copy_file(fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini", dir / "Pixenc.ini");
  fs::copy_file(kFixtures + "/video/video_480i_cbr.m2v", dir / "video.vbs");
  return dir;
}

}  // namespace

TEST(CliCheck, CleanStreamPassesWithExitZero) {
  auto r = plextest::runCommand(kCli + " check " + cleanStream() + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Result: PASS"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Continuity_count_error"), std::string::npos);
  EXPECT_NE(r.output.find("EB     0x0021"), std::string::npos) << r.output;
  // The 2>&1 sends stderr into the pipe that runCommand reads, which is what makes it something
  // other than a terminal here.
  EXPECT_EQ(r.output.find("\r"), std::string::npos);  // no progress bar when stderr is not a terminal
}

TEST(CliCheck, FailedCheckExitsOneAndNamesTheIndicator) {
  auto r = plextest::runCommand(kCli + " check " + faultyStream() + " 2>&1");
  EXPECT_EQ(r.status, 1) << r.output;
  // The match includes the spaces between the columns, so a change of the table's layout breaks it
  // as well as a change of the numbers.
  EXPECT_NE(r.output.find("PCR_accuracy_error                 2          1"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Result: FAIL"), std::string::npos);
}

TEST(CliCheck, BadArgumentsAndUnreadableFiles) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  // In these rows 2 stands for arguments that are refused and 3 for a file that cannot be read or
  // written, even when another stream named beside it is readable. In the last row the first path
  // is the value of --report and the second is the stream, so the report would overwrite its own
  // input.
  const Case cases[] = {
      {"", 2, "no stream named"},
      {"--bogus " + cleanStream(), 2, "unknown option --bogus"},
      {"--json", 2, "--json needs a value"},
      {"--ac3-buffer 0 " + cleanStream(), 2, "--ac3-buffer takes a size"},
      {"/nonexistent/x.ts", 3, "cannot read /nonexistent/x.ts"},
      {cleanStream() + " /nonexistent/x.ts", 3, "cannot read"},
      {"--json /nonexistent/dir/x.json " + cleanStream(), 3, "cannot write /nonexistent/dir/x.json"},
      {"--report " + cleanStream() + " " + cleanStream(), 2, "choose another report name"},
  };
  for (const Case &c : cases) {
    auto r = plextest::runCommand(kCli + " check " + c.args + " 2>&1");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST(CliCheck, JsonAndHtmlReports) {
  std::string json = kDir + "report.json", html = kDir + "report.html";
  // Old reports are removed first, so what is read below was written by this run.
  std::remove(json.c_str());
  std::remove(html.c_str());
  auto r = plextest::runCommand(kCli + " check --json " + json + " --report " + html + " " + cleanStream() +
                                " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string j = readText(json), h = readText(html);
  EXPECT_NE(j.find("\"passed\":true"), std::string::npos);
  EXPECT_NE(j.find("\"name\":\"PCR_accuracy_error\""), std::string::npos);
  EXPECT_NE(j.find("\"name\":\"EB\""), std::string::npos);
  // The searches above only spot-check the text; here a real parser has to accept the whole JSON.
  // Without python3 this part is left out locally, while under CI haveTool ends the program.
  if (plextest::haveTool("python3")) {
    auto v = plextest::runCommand(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "print(len(d[\"buffers\"]), d[\"transport_rate\"] > 0)' " +
        json + " 2>&1");
    EXPECT_EQ(v.status, 0) << v.output;
    EXPECT_EQ(v.output, "7 True\n");
  }
  EXPECT_EQ(h.rfind("<!DOCTYPE html>", 0), 0u);
  // Self-contained: no scripts, no links, no resources from elsewhere.
  EXPECT_EQ(h.find("<script"), std::string::npos);
  EXPECT_EQ(h.find("href="), std::string::npos);
  EXPECT_EQ(h.find("src="), std::string::npos);
  size_t charts = 0;
  // Each search resumes one character after the last hit, so every opening svg tag counts once.
  // The 7 is the same number of buffers that the JSON lists.
  for (size_t at = h.find("<svg"); at != std::string::npos; at = h.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(charts, 7u + 3u);  // every buffer, PCR jitter, PCR interval, bit rates
  EXPECT_NE(h.find("EB of PID 0x0021"), std::string::npos);
  EXPECT_LT(h.size(), 600000u);
}

TEST(CliCheck, SeveralStreams) {
  std::string json = kDir + "two.json";
  auto r = plextest::runCommand(kCli + " check --dvb --json " + json + " " + cleanStream() + " " +
                                faultyStream() + " 2>&1");
  // One failing stream is enough for status 1, although the first one passes.
  EXPECT_EQ(r.status, 1) << r.output;
  std::string j = readText(json);
  EXPECT_EQ(j.rfind("[", 0), 0u);
  // kDir ends in an underscore, so this finds the file whatever the process id is.
  EXPECT_NE(j.find("_cli_faulty.ts"), std::string::npos);
  EXPECT_NE(j.find("\"dvb\":true"), std::string::npos);
}

TEST(CliCheck, PlexmuxCheckWritesTheReportsBesideTheStream) {
  struct Case {
    std::string name, audioSettings;
    bool passes;
  };
  // AC-3 filled like MPEG audio breaks B_n's 2592 bytes; with the AC-3 rule it stays inside.
  const Case cases[] = {{"ac3_rule", "AC3BufferRule=1", true}, {"ac3_mpeg_fill", "", false}};
  for (const Case &c : cases) {
    // The reports take the stream's name without its extension: plexmux_ac3_rule.ts gives
    // plexmux_ac3_rule-check.html and plexmux_ac3_rule-check.txt.
    std::string out = kDir + "plexmux_" + c.name + ".ts", stem = kDir + "plexmux_" + c.name;
    std::remove((stem + "-check.html").c_str());
    auto r = plextest::runCommand(kPlexmux + " -o " + out + " --check --video " + kFixtures +
                                  "/video/video_480i_cbr.m2v --audio " + kFixtures + "/audio_48k.ac3 " +
                                  c.audioSettings + " 2>&1");
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.output;  // the run's status, whatever the check found
    EXPECT_NE(r.output.find(c.passes ? "Result: PASS" : "Result: FAIL"), std::string::npos) << r.output;
    // Both sides are booleans: the message must appear when the check fails and must be absent
    // when it passes.
    EXPECT_EQ(r.output.find("the stream check of " + out + " failed") != std::string::npos, !c.passes)
        << r.output;
    EXPECT_NE(readText(stem + "-check.html").find("<svg"), std::string::npos) << c.name;
    EXPECT_NE(readText(stem + "-check.txt").find("PCR_accuracy_error"), std::string::npos) << c.name;
  }
}

TEST(CliCheck, GenerateCheckPutsTheReportsBesideTheRunLog) {
  namespace fs = std::filesystem;
  const fs::path dir = generateFolder("generate_check");
  fs::copy_file(kFixtures + "/audio_48k.ac3", dir / "in.ac3");
  std::string out = (dir / "out" / "clip.mpg").string();
  // The inputs are named relative to the folder, hence the cd, while the output path is absolute.
  // PLEXWRIGHT_ROOT points inside the same folder, which Cleanup removes.
  auto r = plextest::runCommand("cd " + dir.string() + " && PLEXWRIGHT_ROOT=" + (dir / "root").string() +
                                " " + kCli + " generate -o " + out + " --check video.vbs in.ac3 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Stream check: " + out), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Result: PASS"), std::string::npos) << r.output;
  // Checked on its own because readText gives an empty string for a missing log, and the last
  // search below would accept that.
  EXPECT_TRUE(fs::exists(dir / "out" / "clipPW.log"));
  EXPECT_NE(readText((dir / "out" / "clip-check.html").string()).find("EB of PID 0x0021"), std::string::npos);
  EXPECT_NE(readText((dir / "out" / "clip-check.txt").string()).find("Result: PASS"), std::string::npos);
  EXPECT_EQ(readText((dir / "out" / "clipPW.log").string()).find("Stream check failed"), std::string::npos);
}

// The check reads the stream back from its file: a stream written into a FIFO is not checked (the
// check waited for ever on it, and a stop signal only asked for a Cancel nobody looked at any more).
TEST(CliCheck, GenerateCheckLeavesAStreamThatIsNoRegularFile) {
  namespace fs = std::filesystem;
  const fs::path dir = generateFolder("generate_check_fifo");
  std::string fifo = (dir / "out" / "clip.mpg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until something reads it, so a background cat is started
  // first. Its output goes to copy.mpg and not to the pipe, otherwise runCommand would also wait
  // for cat to end. The timeouts bound both sides: a hanging generate is ended after 30 seconds,
  // and killed 5 seconds later if need be, which gives a non-zero status and fails the test.
  auto r = plextest::runCommand("cd " + dir.string() + " && (timeout 30 cat " + fifo + " > copy.mpg &) && PLEXWRIGHT_ROOT=" +
                                (dir / "root").string() + " timeout -k 5 30 " + kCli + " generate -o " + fifo +
                                " --check video.vbs 2>&1");
  // A check that could not be done leaves the run's status at 0; the reason goes to the output and
  // to the run log.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Stream check of " + fifo + " could not be done: it is not a regular file"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(dir / "out" / "clip-check.html"));
  EXPECT_NE(readText((dir / "out" / "clipPW.log").string()).find("it is not a regular file"), std::string::npos);
}
