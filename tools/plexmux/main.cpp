// plexmux: the multiplexer on the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "build_config.h"
#include "tscheck.h"
#include "file_host.h"
#include "mux_plan.h"
#include "program_version.h"
#include "record_fields.h"
#include "regular_file.h"

using namespace plexmux;

namespace {

volatile std::sig_atomic_t stopSignal = 0;

volatile std::sig_atomic_t firstSignalMilliseconds = 0;

std::sig_atomic_t nowMilliseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::sig_atomic_t>((static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000) &
                                        0x3FFFFFFF);
}

// A second signal ends the process at once, as the first one did before it was handled. `timeout`
// sends its signal to the program and then to its process group: the same signal again within a
// quarter of a second is that one request.
extern "C" void onStopSignal(int signal) {
  const std::sig_atomic_t now = nowMilliseconds();
  if (stopSignal == 0) {
    stopSignal = signal;
    firstSignalMilliseconds = now;
    return;
  }
  if (signal == stopSignal && ((now - firstSignalMilliseconds) & 0x3FFFFFFF) < 250) return;
  ::_exit(128 + signal);
}

// An interrupt, a termination or a hang-up ends the multiplex at its next progress call (every 5000
// packets): the writes under way finish, the file keeps whole packets and no space set aside past
// its end, and the exit status is the usual 128 + signal.
void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

const char *kUsage =
    "Usage: plexmux -o OUTPUT.ts [OPTION]... [Field=Value]... [SECTION [Field=Value]...]...\n"
    "  or:  plexmux -c CONFIG [OPTION]...\n"
    "\n"
    "A SECTION is --program, --video FILE, --audio FILE, --data FILE or --transport-data FILE.\n"
    "Multiplexes MPEG-1/MPEG-2 video, MPEG audio and AC-3 elementary streams and files of 188-byte\n"
    "transport packets into one constant-rate MPEG-2 transport stream.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE        the transport stream to write\n"
    "  -c, --config FILE        read a configuration file (see below)\n"
    "  -r, --rate BPS           TransportRate in bit/s (default: the streams' sum + 15000)\n"
    "  -d, --duration hh:mm:ss:ff  stop at this duration\n"
    "      --terminate          cut the stream to exactly the duration (needs -d)\n"
    "      --no-psi             no PAT and PMT\n"
    "  -q, --quiet              no progress line and no summary\n"
    "      --check              check the written stream (TR 101 290 and T-STD) and write\n"
    "                           OUTPUT-check.html and OUTPUT-check.txt beside it (OUTPUT\n"
    "                           must be a regular file)\n"
    "  -h, --help               display this help and exit\n"
    "      --version            output version information and exit\n"
    "\n"
    "Field=Value settings use the names of the library's record fields and apply to the transport,\n"
    "or to the program or stream named last. --video and --audio before any --program start program 1;\n"
    "--data joins the current program (transport level before any --program). Integers may be\n"
    "decimal, 0x hex or 0-prefixed octal; flags take 0/1. Streams without a PID get the next free PID\n"
    "from 0x21; program n gets ProgramNumber n, PMTPID 0x30+n-1, PCRInterval 40 and its first video\n"
    "(else audio) stream as PCR carrier. PSI is on at 10 repetitions per second. A data stream listed\n"
    "in the PMT (StreamType) needs the PID its packets carry.\n"
    "\n"
    "Configuration file: sections [Transport] (required), [Program], [Video], [Audio], [Data] (in\n"
    "the last program) and [TransportData], each with Key = Value lines; Output = FILE in\n"
    "[Transport], File = FILE in the stream sections; # or ; starts a comment.\n"
    "\n"
    "Exit status: 0 success, 1 the multiplexer reported a fatal error, 2 bad arguments or\n"
    "configuration, 3 an input or the output could not be opened or written; stopped by a signal\n"
    "(INT, TERM, HUP), 128 + the signal, with the output cut to whole packets.\n"
    "\n"
    "Fields:\n";

const char *const kOutputOpenError = "Output file open error.  Filename = %s.\n";
// openErrorFor picks by position: 0 video, 1 audio, 2 data. Each text is a printf format and must
// keep exactly one %s for the file name.
const char *const kInputOpenErrors[] = {"Video stream input file open error.  Filename = %s.\n",
                                        "Audio stream input file open error.  Filename = %s.\n",
                                        "Data stream input file open error.  Filename = %s.\n"};

// The output is opened with truncation, so it must be none of the files this run reads (also through a link).
const char *inputNamedByOutput(const MuxPlan &plan, const BuiltConfig &built) {
  std::optional<FileId> out = fileIdOf(plan.output);
  if (!out) return nullptr;
  // These ids are set when the inputs are opened, so run() calls this after openInput. An id still
  // unset never equals the output's, because an empty optional differs from a filled one.
  for (const auto &in : built.inputs)
    if (in.id == out) return in.path.c_str();
  for (const auto &cfg : plan.configFiles)
    if (fileIdOf(cfg) == out) return cfg.c_str();
  return nullptr;
}

// A size outside 188..512 counts as 188: 0 gives 188, 204 stays 204. The result is never zero,
// which the packet count in run() relies on when it divides by it.
int packetSizeOf(const MuxConfig &cfg) {
  return cfg.PacketSize >= 188 && cfg.PacketSize <= 512 ? cfg.PacketSize : 188;
}

// The stream check after a run reports what it found; the run's exit status stays its own.
void checkOutput(const MuxPlan &plan) {
  char *table = nullptr;
  int32_t status = tscheck_check_beside(plan.output.c_str(), nullptr, &table);
  if (status >= 0 && !plan.quiet && table) std::fputs(table, stdout);
  tscheck_free_text(table);
  // 1 is a pass and ends silently, 0 is a failed check. Of the negative results, -1 means the file
  // could not be read; the others are described as reports that could not be written.
  if (status == 1) return;
  if (status == 0) {
    std::fprintf(stderr, "plexmux: the stream check of %s failed; see the -check.html report beside it\n",
                 plan.output.c_str());
  } else {
    std::fprintf(stderr, "plexmux: the stream check of %s could not %s: %s\n", plan.output.c_str(),
                 status == -1 ? "read it" : "write its reports", std::strerror(errno));
  }
}

// Stream records keep the address of their InputFile as the handle, so matching pointers tells
// which kind of stream the file feeds. A file found under neither video nor audio gets the data
// message.
const char *openErrorFor(const BuiltConfig &built, const InputFile *in) {
  for (const auto &v : built.videos)
    if (v.InputHandle == in) return kInputOpenErrors[0];
  for (const auto &a : built.audios)
    if (a.InputHandle == in) return kInputOpenErrors[1];
  return kInputOpenErrors[2];
}

// --check reads the stream back from its file: from a pipe, a FIFO or a device it would wait for ever
// or read something else, and its reports would go beside it (into /dev for /dev/stdout).
bool checkableOutput(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

int run(const MuxPlan &plan) {
  if (plan.check && !checkableOutput(plan.output)) {
    std::fprintf(stderr, "plexmux: --check needs a regular file as the output; %s is not one\n",
                 plan.output.c_str());
    return 2;
  }
  BuiltConfig built;
  buildConfig(plan, built);
  for (auto &in : built.inputs) {
    if (!openInput(in)) {
      std::fprintf(stderr, "plexmux: ");
      std::fprintf(stderr, openErrorFor(built, &in), in.path.c_str());
      return 3;
    }
  }
  if (const char *input = inputNamedByOutput(plan, built)) {
    std::fprintf(stderr, "plexmux: ");
    std::fprintf(stderr, kOutputOpenError, plan.output.c_str());
    std::fprintf(stderr, "plexmux: the output is also an input (%s)\n", input);
    return 3;
  }
  HostState host;
  host.output.path = plan.output;
  host.output.packetSize = packetSizeOf(built.config);
  if (!openOutput(host.output)) {
    std::fprintf(stderr, "plexmux: ");
    std::fprintf(stderr, kOutputOpenError, plan.output.c_str());
    return 3;
  }
  host.showProgress = !plan.quiet && isatty(STDERR_FILENO);
  host.stopSignal = host.output.stopSignal = &stopSignal;
  MuxConfig &cfg = built.config;
  cfg.WriteHandle = cfg.ErrorHandle = cfg.WarningHandle = cfg.ProgressHandle = &host;
  registerCallbacks();
  double rate = 0;
  if (MuxContext *ctx = mux_init(&cfg)) {
    while ((rate = mux(ctx)) == 0.0) {
    }
  }
  if (host.showProgress) std::fputc('\n', stderr);
  for (auto &in : built.inputs) closeInput(in);
  const bool closed = closeOutput(host.output);
  if (host.stopped || host.output.cutByStop) {
    std::fprintf(stderr, "plexmux: stopped by signal %d; the output is partial (%lld whole packets kept)\n",
                 static_cast<int>(stopSignal), host.output.written / host.output.packetSize);
    return 128 + stopSignal;
  }
  if (!closed) {
    // A failed write has been reported with what was kept; only a failing close is left to say.
    if (!host.output.failed) std::fprintf(stderr, "plexmux: error writing %s\n", plan.output.c_str());
    return 3;
  }
  if (host.errors > 0 || rate <= 0) return 1;
  if (!plan.quiet) {
    long long packets = host.output.bytes / host.output.packetSize;
    std::printf("plexmux: wrote %lld packets (%lld bytes) to %s at %.0f bit/s, %.3f s, %d warning%s\n",
                packets, host.output.bytes, plan.output.c_str(), rate, packets * 1504.0 / rate, host.warnings,
                host.warnings == 1 ? "" : "s");
  }
  if (plan.check) {
    // The stream is whole and closed: a signal during the check need not wait for anything.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    checkOutput(plan);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Past a file size limit a write should fail like one to a full disk, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  stopOnSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto &a : args)
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(fieldHelp().c_str(), stdout);
      return 0;
    }
  if (args.size() == 1 && args[0] == "--version") {
    plexwright::printProgramVersion("plexmux");
    return 0;
  }
  try {
    return run(parseCommandLine(args));
  } catch (const UsageError &e) {
    std::fprintf(stderr, "plexmux: %s\n", e.message.c_str());
    if (args.empty()) std::fputs("Try plexmux --help.\n", stderr);
    return 2;
  }
}
