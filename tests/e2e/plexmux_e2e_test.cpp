// plexmux end to end: the written stream opens in ffprobe without errors, PSI repeats at the
// configured rate and every PID's continuity counters run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "test_command.h"

namespace {

// Runs the built plexmux as a separate process through a shell and judges it by exit status,
// printed text and the files it leaves. Most tests build a command line, hand it to `run`, then
// read the output back with `readAll` or `stat`; one parses the 188-byte packets itself. Where
// ffprobe and ffmpeg are installed they give a second opinion, and these steps come last so that
// the tool's own checks still run without them. The tests share no state beyond the constants
// here, and each writes to file names of its own.
const std::string kBin = std::string(PLEXWRIGHT_BINARY_DIR) + "/tools/plexmux/plexmux";
const std::string kFixtures = PLEXWRIGHT_FIXTURES;

using Result = plextest::CommandResult;

// stderr is merged into the captured output, so error texts can be searched and an empty ffmpeg
// output really means that it reported nothing.
Result run(const std::string &cmd) { return plextest::runCommand(cmd + " 2>&1"); }

bool haveFfprobe() { return plextest::haveTool("ffprobe") && plextest::haveTool("ffmpeg"); }

std::vector<uint8_t> readAll(const std::string &path) {
  // A file that cannot be opened yields an empty vector instead of an error, so callers have to
  // rule out emptiness themselves.
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string tempPath(const std::string &name) {
  return std::string(PLEXWRIGHT_BINARY_DIR) + "/tests/e2e/" + name;
}

}  // namespace

TEST(PlexmuxEndToEnd, DataStreamWithPsiIsAValidTransportStream) {
  std::string out = tempPath("data_psi.ts");
  Result r = run(kBin + " -q -o " + out + " PSIPATrep=5 PSIPMTrep=4 TransportRate=2000000 --program PCRPID=0x21" +
                 " --data " + kFixtures + "/data_packets.ts PID=0x100 StreamType=1 Rate=1500000");
  ASSERT_EQ(r.status, 0) << r.output;
  auto ts = readAll(out);
  // An empty file passes this too; the minimum PAT and PMT counts further down catch that case.
  ASSERT_EQ(ts.size() % 188, 0u);
  size_t packets = ts.size() / 188;
  std::map<int, int> lastCc;
  // Packet indices by PID. At a constant rate an index is also a time, which the repetition checks
  // below rely on.
  std::map<int, std::vector<size_t>> at;
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t *p = &ts[i * 188];
    ASSERT_EQ(p[0], 0x47);
    // The PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 0x00 give 0x100, the
    // flag bit 0x40 being masked off.
    int pid = (p[1] & 0x1F) << 8 | p[2];
    at[pid].push_back(i);
    // Null packets have no meaningful counter, and a packet without payload (bit 0x10 clear) does
    // not advance it. Both are skipped only after being recorded in `at`.
    if (pid == 0x1FFF || !(p[3] & 0x10)) {
      continue;
    }
    int cc = p[3] & 0x0F;
    // Tested with `count` because `lastCc[pid]` would insert 0 and force a PID's first counter to
    // be 1. The mask wraps 15 to 0.
    if (lastCc.count(pid)) {
      EXPECT_EQ(cc, (lastCc[pid] + 1) & 15) << "PID " << pid << " packet " << i;
    }
    lastCc[pid] = cc;
  }
  // 2 Mbit/s: a packet lasts 0.752 ms; PAT every 200 ms (266 packets), PMT every 250 ms (332.4).
  // Each goes out in the first free slot after it falls due, so it lags its grid by a few packets at most.
  ASSERT_GE(at[0].size(), 3u);
  // 0x30 is the PMT PID plexmux assigns when the program names none. The minimum counts keep the
  // loops below from passing on no data.
  ASSERT_GE(at[0x30].size(), 3u);
  // Positions are measured from the start, so a slightly wrong interval adds up and fails. For k =
  // 2 the centre is 535.92, which accepts packets 531 to 540.
  for (size_t k = 0; k < at[0].size(); ++k) EXPECT_NEAR(double(at[0][k]), k * 265.96 + 4, 5.0) << k;
  for (size_t k = 0; k < at[0x30].size(); ++k) EXPECT_NEAR(double(at[0x30][k]), k * 332.45 + 4, 5.0) << k;
  // The fixture's packets come out on two PIDs, none lost or added. The PCR has its own PID, 0x21,
  // and so does not disturb the sum.
  EXPECT_EQ(at[0x100].size() + at[0x101].size(), readAll(kFixtures + "/data_packets.ts").size() / 188);
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  Result probe = run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + out);
  EXPECT_EQ(probe.status, 0);
  // StreamType=1 in the PMT denotes MPEG-1 video, so this shows that the setting reached the PMT.
  EXPECT_NE(probe.output.find("mpeg1video"), std::string::npos) << probe.output;
  Result decode = run("ffmpeg -v error -i " + out + " -f null -");
  EXPECT_EQ(decode.status, 0);
  EXPECT_EQ(decode.output, "");
}

TEST(PlexmuxEndToEnd, ConfigurationFileMatchesTheCommandLine) {
  std::string cfg = tempPath("mux.cfg");
  std::string a = tempPath("from_cfg.ts"), b = tempPath("from_args.ts");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // plexmux reads it.
  std::ofstream(cfg) << "# a sample\n[Transport]\nOutput = " << a
                     << "\nTransportRate = 1000000\nPSIPATrep = 10\n[Program]\nProgramNumber = 3\nPMTPID = 0x40\n"
                        "[Data]\nFile = "
                     << kFixtures << "/data_packets.ts\nRate = 600000\nStreamType = 6\nPID = 0x100\n";
  ASSERT_EQ(run(kBin + " -q -c " + cfg).status, 0);
  ASSERT_EQ(run(kBin + " -q -o " + b + " TransportRate=1000000 PSIPATrep=10 --program ProgramNumber=3 PMTPID=0x40" +
                " --data " + kFixtures + "/data_packets.ts Rate=600000 StreamType=6 PID=0x100")
                .status,
            0);
  EXPECT_EQ(readAll(a), readAll(b));
  // Two unreadable or empty files would compare equal above.
  EXPECT_FALSE(readAll(a).empty());
}

TEST(PlexmuxEndToEnd, BadArgumentsAndConfigurationsFailClearly) {
  // Status 2 stands for usage errors, 3 for files that cannot be opened or written, and 1 for the
  // duration, rate and repetition values refused here. /dev/full opens normally but fails on
  // writing, which reaches the write error path.
  struct Case {
    std::string args;
    int status;
    std::string text;
  } cases[] = {
      {"", 2, "Output file not specified."},
      {"-o x.ts -d 1:2:3", 2, "Illegal Duration format.  Should be hh:mm:ss:ff."},
      {"-o x.ts Bogus=1", 2, "unknown transport field"},
      {"-o x.ts --data /nonexistent/file.ts Rate=1", 3, "Data stream input file open error.  Filename = /nonexistent"},
      {"-o /nonexistent/dir/x.ts", 3, "Output file open error."},
      {"-o /dev/full --data " + kFixtures + "/data_packets.ts Rate=100000", 3, "error writing /dev/full"},
      {"-o " + tempPath("e.ts") + " -d 25:00:00:00 --data " + kFixtures + "/data_packets.ts Rate=100000", 1,
       "Transport stream duration limited to 24 hours."},
      {"-o " + tempPath("e.ts") + " --data " + kFixtures + "/data_packets.ts", 1,
       "Rate parameter must be specified for a Data stream."},
      {"-o " + tempPath("e.ts") + " PSIPATrep=0 --program", 1, "PSIPATrep = 0.000000, must be greater than zero."},
  };
  for (const auto &c : cases) {
    Result r = run(kBin + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
  std::string cfg = tempPath("no_transport.cfg");
  std::ofstream(cfg) << "[Program]\nProgramNumber = 1\n";
  Result r = run(kBin + " -c " + cfg);
  EXPECT_EQ(r.status, 2);
  // A missing output also exits with 2, so only the text shows that the missing section was the
  // cause.
  EXPECT_NE(r.output.find("Configuration file did not contain a Transport section"), std::string::npos);
}

TEST(PlexmuxEndToEnd, VideoAndAudioDecodeCleanlyAndTerminateToTheExactLength) {
  std::string out = tempPath("av.ts");
  // Run without -q, since the warning count is looked for in the output.
  Result r = run(kBin + " -o " + out + " --video " + kFixtures + "/video/video_480i_cbr.m2v PID=0x21 --audio " +
                 kFixtures + "/audio_48k.ac3 PID=0x24 UnitsPerPES=2 --audio " + kFixtures + "/audio_44k.mp2 PID=0x25");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("0 warnings"), std::string::npos) << r.output;
  std::string terminated = tempPath("av_terminated.ts");
  r = run(kBin + " -q -o " + terminated + " --terminate -d 00:00:01:15 PrerollFrames=2 TransportRate=4000000 --video " +
          kFixtures + "/video/video_480i_cbr.m2v --audio " + kFixtures + "/audio_48k.ac3");
  ASSERT_EQ(r.status, 0) << r.output;
  // 30 + 15 frames of 900900 ticks at 4 Mbit/s.
  EXPECT_EQ(readAll(terminated).size() / 188, static_cast<size_t>((45 * 900900.0 * 4e6 / 27e6 + 750.2) / 1504));
  if (!haveFfprobe()) GTEST_SKIP() << "ffmpeg not installed";
  for (const auto &f : {out, terminated}) {
    Result decode = run("ffmpeg -v error -i " + f + " -f null -");
    EXPECT_EQ(decode.status, 0);
    // ffmpeg can exit with 0 despite decoding errors, so its silence is checked as well.
    EXPECT_EQ(decode.output, "") << f;
  }
  Result probe = run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + out);
  for (const char *codec : {"mpeg2video", "ac3", "mp2"}) EXPECT_NE(probe.output.find(codec), std::string::npos) << codec;
}

// The output's space is set aside ahead of the writes; what was not written must be given back, or every
// stream would keep up to a step of unused disk beyond its end.
TEST(PlexmuxEndToEnd, OutputKeepsNoSpaceBeyondItsEnd) {
  std::string out = tempPath("no_reserve_left.ts");
  Result r = run(kBin + " -q -o " + out + " --video " + kFixtures + "/video_480i.m2v --audio " + kFixtures +
                 "/audio_48k.ac3");
  ASSERT_EQ(r.status, 0) << r.output;
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // An empty file would meet the bound below without proving anything.
  ASSERT_GT(st.st_size, 0);
  // Whole file-system blocks of the bytes written, and one block of slack for the file system's own.
  EXPECT_LE(static_cast<long long>(st.st_blocks) * 512, (st.st_size + 4095) / 4096 * 4096 + 65536)
      << st.st_blocks << " blocks of 512 for " << st.st_size << " bytes";
}

TEST(PlexmuxEndToEnd, HelpDocumentsTheFields) {
  Result r = run(kBin + " --help");
  EXPECT_EQ(r.status, 0);
  // These names are a selection; PMTPID and StreamType, for instance, are not among them. A new
  // field is covered only once it is added here.
  for (const char *field : {"PSIPATrep", "TransportRate", "Duration", "RenumberCC", "PCRInterval", "UnitsPerPES",
                            "SkipFrames", "InBufSiz", "ExactFrameRate", "OutBufPackets"})
    EXPECT_NE(r.output.find(field), std::string::npos) << field;
}
