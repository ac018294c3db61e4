// plexmux refuses what would make a wrong or endless multiplex (illegal PIDs, non-finite and negative
// numbers, special files, unbounded configurations, an output that is also an input) before it
// writes anything, and a failed write leaves whole packets only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "build_config.h"
#include "mux_plan.h"
#include "test_command.h"

namespace {

// Gives plexmux settings and files it has to turn down, and checks the exit status, the message
// and what is left on disk. Usage errors go through expectRefused, which demands status 2 and no
// output file; tests of stream files and failed writes expect status 3 and run their own loops.
// The last two tests skip the program and call the parser and plan builder directly, since
// assigned PIDs and parsed fields are easier to compare in memory. Files live in a directory of
// their own and survive between runs, so tests that depend on a path being absent remove it first.
const std::string kBin = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexmux/plexmux";
const std::string kFixtures = PLEXWRIGHT_FIXTURES;
const std::string kVideo = kFixtures + "/video/video_480i_cbr.m2v";
const std::string kAc3 = kFixtures + "/audio_48k.ac3";
const std::string kData = kFixtures + "/data_packets.ts";

using Result = plextest::CommandResult;

// The redirection binds to the last command in the string. In "ulimit -f 100 && plexmux ..." it
// therefore covers plexmux, whose messages are the ones checked.
Result run(const std::string &cmd) {
  return plextest::runCommand(cmd + " 2>&1");
}

// Creates the directory on demand; create_directories accepts one that already exists, so repeated
// calls are harmless.
std::string tempPath(const std::string &name) {
  std::string dir = std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/e2e/limits";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// A missing file reads as empty, so a comparison means something only when the size is checked or
// the file is known to exist.
std::vector<uint8_t> readAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// args is appended after the quiet and output options; text need only occur somewhere in the
// output.
struct Refusal {
  std::string args;
  std::string text;
};

// Every case must be refused with exit status 2 before the output file is created.
void expectRefused(const std::vector<Refusal> &cases) {
  std::string out = tempPath("refused.ts");
  for (const auto &c : cases) {
    // A file left by an earlier case or run would make the existence check below fail for the
    // wrong reason. Removing a path that does not exist is not an error.
    std::filesystem::remove(out);
    Result r = run(kBin + " -q -o " + out + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
}

}  // namespace

// MPEG-2 Systems reserves PIDs 0x0000 to 0x000F, and 0x1FFF marks null packets, so the rows probe
// both ends of the range. The later rows cover collisions: one PID on two streams, in the same
// program or across programs, and a stream on a PMT PID. Where no PMTPID is given the clash is
// with the default, 0x30, and a stream of the second program may not use the PMT PID of the first
// either.
TEST(PlexmuxLimits, IllegalPidsAreRefused) {
  expectRefused({
      {"--program PMTPID=0x1FFF --video " + kVideo, "PMT PID = 0x1FFF, illegal value"},
      {"--program PMTPID=0 --video " + kVideo, "PMT PID = 0x0000, illegal value"},
      {"--program PMTPID=0x000F --video " + kVideo, "PMT PID = 0x000F, illegal value"},
      {"--program PCRPID=0x1FFF --video " + kVideo, "PCR PID = 0x1FFF, illegal value"},
      {"--program PCRPID=0 --video " + kVideo, "PCR PID = 0x0000, illegal value"},
      {"--program PCRPID=0x0001 --video " + kVideo, "PCR PID = 0x0001, illegal value"},
      {"--video " + kVideo + " PID=0x0001", "Elementary stream PID = 0x0001, illegal value"},
      {"--video " + kVideo + " PID=0", "Elementary stream PID = 0x0000, illegal value"},
      {"--audio " + kAc3 + " PID=0x1FFF", "Elementary stream PID = 0x1FFF, illegal value"},
      {"--program --data " + kData + " PID=0x000A StreamType=6 Rate=100000",
       "Elementary stream PID = 0x000A, illegal value"},
      {"--video " + kVideo + " PID=0x21 --audio " + kAc3 + " PID=0x21", "PID 0x0021 is given to two streams"},
      {"--video " + kVideo + " PID=0x40 --program --audio " + kAc3 + " PID=0x40",
       "PID 0x0040 is given to two streams"},
      {"--program --data " + kData + " PID=0x30 StreamType=6 Rate=100000",
       "PID 0x0030 is the PMT PID of program 1"},
      {"--program PMTPID=0x21 --video " + kVideo + " PID=0x21", "PID 0x0021 is the PMT PID of program 1"},
      {"--video " + kVideo + " --program --audio " + kAc3 + " PID=0x30",
       "PID 0x0030 is the PMT PID of program 1"},
      {"--program --data " + kData + " StreamType=6 Rate=100000",
       "listed in the PMT (StreamType 6) without a PID"},
  });
}

TEST(PlexmuxLimits, PidsThatAreLegalStayAccepted) {
  // Two programs may share a PMT PID and a PCR PID; the PCR may ride on the PMT PID; without PSI
  // there is no PMT PID to collide with.
  std::string out = tempPath("legal.ts");
  // Transport data is accepted here without a PID, while program data with a StreamType is refused
  // without one because the PMT would have to list it.
  for (const std::string &args : {
           "--program PMTPID=0x100 --video " + kVideo + " --program PMTPID=0x100 --audio " + kAc3,
           "--program PCRPID=0x30 --video " + kVideo,
           "--no-psi --video " + kVideo + " PID=0x30",
           "--transport-data " + kData + " Rate=100000 --video " + kVideo,
       }) {
    Result r = run(kBin + " -q -o " + out + " " + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.output;
  }
}

// C library number parsing accepts nan, inf and -infinity, and NaN makes every ordered comparison
// false, so a plain test for less than zero would let it through. The other rows sit at integer
// edges: -2147483648 has no positive counterpart in 32 bits, 65536 is the first value too big for
// a 16-bit program number, and 99999999999 hours overflows 32 bits.
TEST(PlexmuxLimits, NonFiniteAndNegativeNumbersAreRefused) {
  expectRefused({
      {"-r -1 --video " + kVideo, "bad value for TransportRate (\"-1\")"},
      {"-r nan --video " + kVideo, "bad value for TransportRate (\"nan\")"},
      {"-r inf --video " + kVideo, "bad value for TransportRate (\"inf\")"},
      {"TransportRate=-infinity --video " + kVideo, "bad value for TransportRate"},
      {"PSIPATrep=nan --video " + kVideo, "bad value for PSIPATrep"},
      {"PSIPMTrep=-10 --video " + kVideo, "bad value for PSIPMTrep"},
      {"StartTime=-1 --video " + kVideo, "bad value for StartTime"},
      {"--video " + kVideo + " Rate=-1", "bad value for Rate (\"-1\")"},
      {"--audio " + kAc3 + " Rate=NAN", "bad value for Rate"},
      {"--data " + kData + " Rate=inf", "bad value for Rate"},
      {"TransportDelay=-2147483648 --video " + kVideo, "bad value for TransportDelay"},
      {"--video " + kVideo + " StreamDelay=-1", "bad value for StreamDelay"},
      {"--audio " + kAc3 + " SkipFrames=-3", "bad value for SkipFrames"},
      {"--program PCRInterval=-40 --video " + kVideo, "bad value for PCRInterval"},
      {"--program ProgramNumber=65536 --video " + kVideo, "bad value for ProgramNumber"},
      {"-d 99999999999:00:00:00 --video " + kVideo, "Illegal Duration format.  Should be hh:mm:ss:ff."},
  });
}

TEST(PlexmuxLimits, CountsAndBufferSizesHaveLimits) {
  std::string many = tempPath("many_programs.cfg");
  {
    std::ofstream f(many);
    f << "[Transport]\n";
    // One program more than the 255 allowed.
    for (int i = 0; i < 256; ++i) f << "[Program]\n";
  }
  std::string longLine = tempPath("long_line.cfg");
  // The 5000 digits put this line over the 4096 character limit, whatever number they would make.
  std::ofstream(longLine) << "[Transport]\nPSIPATrep = " << std::string(5000, '1') << "\n";
  std::string huge = tempPath("huge.cfg");
  {
    std::ofstream f(huge);
    f << "[Transport]\n";
    // A line is 38 bytes with its newline, so the file has about 1.52 million bytes against a
    // limit of 1048576. Comments hold no settings, so it is the size alone that must be refused.
    for (int i = 0; i < 40000; ++i) f << "# a comment line of some thirty bytes\n";
  }
  std::string videos = tempPath("videos.cfg");
  {
    std::ofstream f(videos);
    f << "[Transport]\n[Program]\n";
    // One stream more than the 16 allowed, all in the same program. The list built below repeats
    // this on the command line, as the limit has to hold for both ways in.
    for (int i = 0; i < 17; ++i) f << "[Video]\nFile = " << kVideo << "\n";
  }
  std::string args17;
  for (int i = 0; i < 17; ++i) args17 += " --video " + kVideo;
  expectRefused({
      {"OutBufPackets=11000000 --video " + kVideo, "out of range 0..32768"},
      {"OutBufPackets=-1 --video " + kVideo, "bad value for OutBufPackets"},
      {"-c " + many, "at most 255 programs"},
      {"-c " + longLine, "longer than 4096 characters"},
      {"-c " + huge, "larger than 1 MiB"},
      {"-c " + videos, "at most 16 video streams in a program"},
      {args17, "at most 16 video streams in a program"},
  });
}

// --check reads the written stream back: an output that is no regular file is refused before the
// multiplex (a FIFO made it wait for ever on itself, /dev/null put its reports into /dev).
TEST(PlexmuxLimits, CheckNeedsARegularOutput) {
  const std::string fifo = tempPath("check.fifo");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &out : {fifo, std::string("/dev/null")}) {
    // A reader for the FIFO, so that the output opens; `timeout` ends a run that waits on itself.
    const std::string reader = out == fifo ? "(timeout 20 cat " + fifo + " > /dev/null &) && " : "";
    Result r = run(reader + "timeout 20 " + kBin + " -q --check -o " + out + " --video " + kVideo);
    EXPECT_EQ(r.status, 2) << out << "\n" << r.output;
    EXPECT_NE(r.output.find("--check needs a regular file as the output; " + out + " is not one"),
              std::string::npos)
        << r.output;
    // The reports would be named after the output without its extension.
    const std::string stem = std::filesystem::path(out).replace_extension().string();
    EXPECT_FALSE(std::filesystem::exists(stem + "-check.html")) << out;
    std::filesystem::remove(stem + "-check.html");
    std::filesystem::remove(stem + "-check.txt");
  }
  // A FIFO nobody opened for writing ends its reader.
  if (int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
  std::filesystem::remove(fifo);
  // A regular file is checked, also when it does not exist yet.
  const std::string file = tempPath("checked.ts");
  std::filesystem::remove(file);
  Result r = run(kBin + " -q --check -o " + file + " --video " + kVideo);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(tempPath("checked-check.html")));
}

TEST(PlexmuxLimits, SpecialFilesAreRefused) {
  std::string fifo = tempPath("fifo");
  std::filesystem::remove(fifo);
  // mkfifo fails if the path exists, hence the removal above. Nothing ever writes to this FIFO, so
  // a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string dir = tempPath("a_directory");
  std::filesystem::create_directories(dir);
  // Configurations: refused as usage errors, without waiting on the FIFO or reading /dev/zero for ever.
  expectRefused({
      {"-c /dev/zero", "configuration file /dev/zero is not a regular file"},
      {"-c " + dir, "is not a regular file"},
      {"-c " + fifo, "is not a regular file"},
  });
  // Stream files of the wrong kind are open errors with status 3, so expectRefused, which demands
  // 2, cannot serve here. The output must still not have been created, which means the inputs are
  // examined first.
  struct Case {
    std::string args;
    std::string text;
  } cases[] = {
      {"--data " + dir + " Rate=100000", "Data stream input file open error.  Filename = " + dir},
      {"--video " + dir, "Video stream input file open error.  Filename = " + dir},
      {"--audio /dev/zero", "Audio stream input file open error.  Filename = /dev/zero"},
      {"--video " + fifo, "Video stream input file open error.  Filename = " + fifo},
  };
  std::string out = tempPath("special.ts");
  for (const auto &c : cases) {
    std::filesystem::remove(out);
    Result r = run(kBin + " -q -o " + out + " " + c.args);
    EXPECT_EQ(r.status, 3) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
}

TEST(PlexmuxLimits, AnOutputThatIsAlsoAnInputIsRefused) {
  std::string original = tempPath("input.m2v");
  // Works on a copy, so that a failure of this test damages the copy and not the shared fixture.
  std::filesystem::copy_file(kVideo, original, std::filesystem::copy_options::overwrite_existing);
  std::string hard = tempPath("hard_link.ts"), soft = tempPath("soft_link.ts");
  // Creating a link throws if its name is taken. Removing a symbolic link removes the link and
  // leaves its target alone.
  std::filesystem::remove(hard);
  std::filesystem::remove(soft);
  // A hard link has another path but is the same file, so comparing names, even resolved ones,
  // would miss it.
  std::filesystem::create_hard_link(original, hard);
  std::filesystem::create_symlink(original, soft);
  std::string cfg = tempPath("self.cfg");
  // The configuration names itself as the output: it too is an input that opening for writing
  // would wipe out.
  std::ofstream(cfg) << "[Transport]\nOutput = " << cfg << "\n[Program]\n[Video]\nFile = " << kVideo << "\n";
  // Contents are compared because these outputs exist beforehand, so an existence check would
  // prove nothing. Merely opening one with truncation would already lose the data.
  const auto before = readAll(original);
  const auto cfgBefore = readAll(cfg);
  // In the last row the output clashes with the second stream, through a hard link, while the
  // first stream is a different file. A check of the first input alone would pass it.
  for (const std::string &args :
       {"-o " + original + " --video " + original, "-o " + hard + " --video " + original,
        "-o " + soft + " --video " + original,
        "-o " + original + " --video " + kVideo + " --data " + hard + " Rate=100000"}) {
    Result r = run(kBin + " -q " + args);
    EXPECT_EQ(r.status, 3) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("Output file open error.  Filename = "), std::string::npos) << args << "\n"
                                                                                        << r.output;
    EXPECT_EQ(readAll(original), before) << args;
  }
  Result r = run(kBin + " -q -c " + cfg);
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_NE(r.output.find("Output file open error.  Filename = " + cfg), std::string::npos) << r.output;
  EXPECT_EQ(readAll(cfg), cfgBefore);
}

TEST(PlexmuxLimits, AFailedWriteLeavesWholePacketsOnly) {
  std::string full = tempPath("full.ts"), limited = tempPath("limited.ts");
  // Block writes, and single packets gathered until the output is closed.
  struct Case {
    std::string settings;
    size_t packetSize;
  } cases[] = {{"PacketSize=188", 188}, {"PacketSize=204", 204}, {"OutBufPackets=0", 188}};
  for (const auto &c : cases) {
    std::string args = " " + c.settings + " --video " + kVideo + " --audio " + kAc3;
    // The unlimited run comes first and supplies the reference for the prefix comparison below.
    ASSERT_EQ(run(kBin + " -q -o " + full + args).status, 0);
    const auto complete = readAll(full);
    // Ensures that the limit, at most 102400 bytes, falls well inside the stream, so that the
    // second run really meets it.
    ASSERT_GT(complete.size(), 200000u);
    // A file size limit of 100 blocks (51200 or 102400 bytes), a multiple of neither packet size.
    std::filesystem::remove(limited);
    // The limit applies to this shell and its children, so later runs are unaffected. By default
    // the signal for exceeding it kills a process; status 3 shows that plexmux lived to report a
    // write error.
    Result r = run("ulimit -f 100 && " + kBin + " -q -o " + limited + args);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("error writing " + limited), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the output is partial"), std::string::npos) << r.output;
    // The first and last occurrence coincide when there is exactly one. With none both would be
    // npos and equal, which the check for the message above rules out.
    EXPECT_EQ(r.output.find("error writing"), r.output.rfind("error writing")) << "reported once\n"
                                                                               << r.output;
    const auto kept = readAll(limited);
    EXPECT_GT(kept.size(), 0u);
    // With 188-byte packets a limit of 51200 bytes has room for 272 packets, 51136 bytes, and the
    // 64 bytes of a cut packet must not stay behind.
    EXPECT_EQ(kept.size() % c.packetSize, 0u) << kept.size();
    // Must stop the test on failure: std::equal below walks the whole of kept and would read past
    // the end of a shorter complete.
    ASSERT_LE(kept.size(), complete.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), complete.begin()));
  }
  // The device cannot be cut back or read back like a file, so the status and messages are what is
  // checked here.
  Result r = run(kBin + " -q -o /dev/full --video " + kVideo);
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_NE(r.output.find("error writing /dev/full"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the output is partial"), std::string::npos) << r.output;
}

namespace {

// pcrs and pmts have one entry for each program, at matching indexes. videos and audios are flat
// lists over the whole multiplex, so a stream's program has to be inferred from the order.
struct BuiltPids {
  std::vector<int> videos, audios, pcrs, pmts;
};

// Parses and builds the plan inside the test process, without running plexmux. An output name is
// supplied since a command line without one is refused, and the stream names in the cases are mere
// placeholders. PIDs of data streams are not collected.
BuiltPids buildPids(const std::vector<std::string> &args) {
  std::vector<std::string> all{"-o", "unused.ts"};
  all.insert(all.end(), args.begin(), args.end());
  plexmux::BuiltConfig built;
  plexmux::buildConfig(plexmux::parseCommandLine(all), built);
  BuiltPids pids;
  // StreamFlags carries other bits beside the PID, so it is masked before comparison.
  for (const auto &v : built.videos) pids.videos.push_back(static_cast<int>(v.StreamFlags & SF_PID_MASK));
  for (const auto &a : built.audios) pids.audios.push_back(static_cast<int>(a.StreamFlags & SF_PID_MASK));
  for (const auto &p : built.programs) {
    pids.pcrs.push_back(static_cast<int>(p.PIDWord & PROG_PCR_PID_MASK));
    // One word packs both PIDs of a program. The PCR PID is used as masked, while the PMT PID must
    // also be shifted down.
    pids.pmts.push_back(static_cast<int>((p.PIDWord & PROG_PMT_PID_MASK) >> PROG_PMT_PID_SHIFT));
  }
  return pids;
}

}  // namespace

TEST(PlexmuxLimits, AutomaticPidsSkipEveryPidTheUserGave) {
  // In the third case 0x22 is a PMT PID given after the first audio, yet that audio already skips
  // to 0x23, so user PIDs must be gathered before any are assigned. The second program has no
  // video, so its PCR rides on its audio, 0x24. In the last case the data stream does not carry
  // the PCR, which gets the next free PID, 0x23, after 0x21 and the user's 0x22.
  struct Case {
    std::vector<std::string> args;
    std::vector<int> videos, audios, pcrs, pmts;
  } cases[] = {
      // The defaults: streams from 0x21 in order, PMTs from 0x30, the PCR on the first video.
      {{"--video", "v", "--audio", "a", "--audio", "b"}, {0x21}, {0x22, 0x23}, {0x21}, {0x30}},
      // A user's PMT PID is skipped by the automatic stream PIDs, in any program.
      {{"--program", "PMTPID=0x21", "--video", "v", "--audio", "a"}, {0x22}, {0x23}, {0x22}, {0x21}},
      {{"--video", "v", "--audio", "a", "--program", "PMTPID=0x22", "--audio", "b"},
       {0x21},
       {0x23, 0x24},
       {0x21, 0x24},
       {0x30, 0x22}},
      // User stream PIDs given later are skipped too; a program without streams gets a free PCR PID.
      {{"--video", "v", "--audio", "a", "PID=0x21", "--program"}, {0x22}, {0x21}, {0x22, 0x23}, {0x30, 0x31}},
      {{"--video", "v", "--program", "--data", "d", "PID=0x22", "Rate=1"},
       {0x21},
       {},
       {0x21, 0x23},
       {0x30, 0x31}},
  };
  for (const auto &c : cases) {
    BuiltPids got = buildPids(c.args);
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(got.videos, c.videos) << what;
    EXPECT_EQ(got.audios, c.audios) << what;
    EXPECT_EQ(got.pcrs, c.pcrs) << what;
    EXPECT_EQ(got.pmts, c.pmts) << what;
  }
}

TEST(PlexmuxLimits, ConfigurationTextIsParsedWithBounds) {
  plexmux::MuxPlan plan;
  // The section header ends in CR LF and the last line has no newline at all; both must parse like
  // ordinary lines.
  plexmux::parseConfigText(
      "[Transport]\r\nOutput = o.ts\n[Program]\nPCRPID=0x21\n[Video]\nFile = v.m2v\nPID = 0x21", "text",
      plan);
  EXPECT_EQ(plan.output, "o.ts");
  // Stops the test before indexing into an empty vector; the stream count below guards its own
  // access in the same way.
  ASSERT_EQ(plan.programs.size(), 1u);
  ASSERT_EQ(plan.programs[0].streams.size(), 1u);
  EXPECT_EQ(plan.programs[0].streams[0].file, "v.m2v");
  // The refused texts are an overlong line, 5000 NUL bytes, an unknown section and a key before
  // any section. The NULs need a std::string with an explicit length, as a C string would end at
  // the first one.
  for (const std::string &text :
       {std::string("[Transport]\n") + std::string(5000, 'x'), std::string(5000, '\0'),
        std::string("[Transport]\n[Bogus]\nA=1\n"), std::string("Key = 1\n")}) {
    // A fresh plan for each text keeps whatever a refused parse had already stored out of the next
    // case.
    plexmux::MuxPlan p;
    EXPECT_THROW(plexmux::parseConfigText(text, "text", p), plexmux::UsageError) << text.substr(0, 40);
  }
}

namespace {

// Starts plexmux, waits until its output has grown past `grown` bytes, freezes it there, sends
// `signal`, lets it go on, and returns its exit status (-1 when it ended before it was caught, minus
// the signal when the signal killed it).
int stopMidRun(const std::vector<std::string> &args, const std::string &output, off_t grown, int signal) {
  std::vector<char *> argv;
  std::vector<std::string> all{kBin};
  all.insert(all.end(), args.begin(), args.end());
  for (auto &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execv(kBin.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  for (;;) {
    struct stat st {};
    if (stat(output.c_str(), &st) == 0 && st.st_size > grown) break;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    usleep(200);
  }
  kill(pid, SIGSTOP);
  kill(pid, signal);
  kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

// A stop signal ends the run at a whole packet, with nothing set aside past the file's end, instead
// of wherever the signal cut a write.
TEST(PlexmuxLimits, AStopSignalLeavesWholePacketsOnly) {
  const std::string out = tempPath("stopped.ts");
  struct Case {
    int signal;
    std::string packetSize;
    size_t bytes;
  } cases[] = {{SIGTERM, "188", 188}, {SIGINT, "204", 204}, {SIGHUP, "188", 188}};
  for (const auto &c : cases) {
    std::filesystem::remove(out);
    // 1 Gbit/s of mostly null packets from 2 s of video: about 275 MB if nothing stopped it.
    const int status = stopMidRun({"-q", "-o", out, "TransportRate=1000000000", "PacketSize=" + c.packetSize,
                                   "--video", kVideo},
                                  out, 1 << 20, c.signal);
    ASSERT_EQ(status, 128 + c.signal) << "signal " << c.signal;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1 << 20);
    EXPECT_LT(st.st_size, 100 << 20);
    EXPECT_EQ(st.st_size % static_cast<off_t>(c.bytes), 0) << st.st_size;
    // Allocated space may round up to a block, no more.
    EXPECT_LE(static_cast<off_t>(st.st_blocks) * 512, st.st_size + 65536) << st.st_blocks;
    const auto kept = readAll(out);
    for (size_t at = 0; at < kept.size(); at += c.bytes) {
      ASSERT_EQ(kept[at], 0x47) << "packet at " << at;
    }
  }
  std::filesystem::remove(out);
}

// A run writing into a FIFO whose reader has stopped reading sits in a write; a stop signal must still
// end it (also when it comes twice at once, as from `timeout`).
TEST(PlexmuxLimits, AStopSignalEndsARunHeldByAFifoNobodyReads) {
  const std::string fifo = tempPath("stalled.fifo"), log = tempPath("stalled.log");
  for (int signals : {1, 2}) {
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      execl(kBin.c_str(), kBin.c_str(), "-q", "-o", fifo.c_str(), "--video", kVideo.c_str(), "--audio",
            kAc3.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    const int reader = open(fifo.c_str(), O_RDONLY);  // read a little, then left alone
    ASSERT_GE(reader, 0);
    std::vector<uint8_t> some(65536);
    ASSERT_GT(read(reader, some.data(), some.size()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < signals; ++i) kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(reader);
    const auto bytes = readAll(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(ended, pid) << signals << " signal(s): still writing 5 s later";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << signals << " signal(s)\n" << text;
    EXPECT_NE(text.find("stopped by signal 15"), std::string::npos) << signals << " signal(s)\n" << text;
  }
  std::filesystem::remove(fifo);
  std::filesystem::remove(log);
}
