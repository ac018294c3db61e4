/*
 * Runs the multiplexer library inside a test, playing the part of its host. runMux registers the
 * callbacks, calls mux until it returns something other than zero, and leaves the outcome in the
 * caller's MuxRun. Input reaches the library through the ring that memoryRead fills, and output
 * comes back through the write callbacks. Most callbacks find the run through one global pointer,
 * so two runs must not overlap. A run that got past mux_init is then checked for sound tables and
 * clock, whatever the test itself looks at.
 */
#include "mux_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ts_reader.h"

namespace plextest {
namespace {

// The write, error and warning callbacks use this and not their handle, since a test may pass a
// write handle of its own. It stays set after runMux, so it is good just as long as that MuxRun
// lives.
MuxRun *gRun = nullptr;  // the host of the multiplex in progress (one per process, like the library)

// Returns 1 on the call whose index, the count before it, equals stopAtProgressCall, and 0 on the
// others.
int32_t onProgress(void *handle, int32_t packets) {
  auto *run = static_cast<MuxRun *>(handle);
  if (!run) return 0;
  run->progressPackets.push_back(packets);
  int index = run->progressCalls++;
  return index == run->stopAtProgressCall ? 1 : 0;
}

// Kinds, sizes and handles get one entry per write and stay in step. The handle is recorded but
// never followed.
void onWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t kind) {
  MuxRun *run = gRun;
  run->writeHandles.push_back(handle);
  run->writeKinds.push_back(kind);
  run->writeSizes.push_back(count);
  run->output.insert(run->output.end(), bytes, bytes + count);
}

int32_t onCheckedWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t kind) {
  MuxRun *run = gRun;
  // The number of writes recorded so far is this write's index. With failAtWrite 2, writes 0 and 1
  // are stored, the third returns 1, and later ones are stored but also counted in
  // writesAfterFailure.
  const int index = static_cast<int>(run->writeSizes.size());
  if (run->failAtWrite >= 0 && index > run->failAtWrite) run->writesAfterFailure++;
  if (index == run->failAtWrite) {
    // The refused write is recorded without its bytes. Without the new size entry the index would
    // stand still, and the next write would be refused too instead of counted.
    run->writeKinds.push_back(kind);
    run->writeSizes.push_back(count);
    run->writeHandles.push_back(handle);
    return 1;
  }
  onWrite(handle, bytes, count, kind);
  return 0;
}

void onError(void *, int32_t code, const char *header, const char *message, const char *) {
  gRun->errors.push_back({code, header ? header : "", message ? message : ""});
}

void onWarning(void *, int32_t code, const char *header, const char *message, int32_t) {
  gRun->warnings.push_back({code, header ? header : "", message ? message : ""});
}

size_t copyIn(MemoryInput &in, uint8_t *to, size_t room) {
  size_t left = in.bytes.size() - in.position;
  size_t n = std::min(left, room);
  // A maxChunk of zero means no limit; other values make the input arrive in small pieces.
  if (in.maxChunk) n = std::min(n, in.maxChunk);
  if (n) std::memcpy(to, in.bytes.data() + in.position, n);
  in.position += n;
  return n;
}

}  // namespace

// The host side of the ring protocol, exactly as a host must implement it.
void memoryRead(void *handle, InputRing *ring) {
  auto *in = static_cast<MemoryInput *>(handle);
  if (!in) return;
  in->readCalls++;
  if (ring->stop) return;
  // Equal pointers mean an empty ring, so a filled one must keep a byte free. Starting again at
  // the base gives the longest unbroken stretch.
  if (ring->read == ring->write) {
    ring->read = ring->write = ring->scan = ring->base;
    ring->write += copyIn(*in, ring->base, static_cast<size_t>(ring->size - 1));
  } else if (ring->write < ring->read) {
    ring->write += copyIn(*in, ring->write, static_cast<size_t>(ring->read - ring->write - 1));
  } else {
    // If read is at the base, a write that filled the tail would wrap onto it and the ring would
    // look empty, so the last byte stays free.
    size_t room = static_cast<size_t>(ring->end - ring->write) - (ring->read == ring->base ? 1 : 0);
    ring->write += copyIn(*in, ring->write, room);
    // Example with size 8, read at 3 and write at 6: two bytes fill the tail, two go in at the
    // front, and 7 are held.
    if (ring->write == ring->end) {
      ring->write = ring->base;
      ring->write += copyIn(*in, ring->base, static_cast<size_t>(ring->read - ring->base - 1));
    }
  }
}

bool MuxRun::hasWarning(int code) const {
  return countWarnings(code) > 0;
}
int MuxRun::countWarnings(int code) const {
  return static_cast<int>(
      std::count_if(warnings.begin(), warnings.end(), [&](const Message &m) { return m.code == code; }));
}

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  // Throws so that a missing file is not taken for an empty one.
  if (!f) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string fixture(const std::string &name) {
  return std::string(PLEXWRIGHT_FIXTURES) + "/" + name;
}

void setUpOneProgram(MuxConfig &cfg, ProgramRecord &prog, int pcrPid, int pmtPid, int pcrIntervalMs) {
  cfg.PSIFlags = PSI_GENERATE_PSI;
  cfg.PSIPATrep = 10;
  cfg.PSIPMTrep = 10;
  // The configuration keeps a pointer, so prog must outlive its use.
  cfg.Programs = &prog;
  prog.ProgramNumber = 1;
  prog.PIDWord = static_cast<uint32_t>(pcrPid) | (static_cast<uint32_t>(pmtPid) << PROG_PMT_PID_SHIFT);
  prog.PCRInterval = pcrIntervalMs;
}

namespace {

// The PCR's range in 27 MHz ticks: a 33-bit base times 300, about 26.5 hours.
constexpr double kClockWrapTicks = 8589934592.0 * 300.0;

// Whatever a test asks of the stream, its tables and its clock must be sound: good PAT and PMT CRCs,
// and PCR(n) = StartTime + n x packet time on every PCR PID (a terminated stream's stretch c per
// packet adds (n + 1) x c, which moves the line's start by c), within the ticks that truncation costs.
void expectSoundStream(const MuxConfig &config, const MuxRun &run) {
  const int packetSize = config.PacketSize >= 188 && config.PacketSize <= 512 ? config.PacketSize : 188;
  const tsread::TsFile ts = tsread::readTransportStream(run.output, packetSize);
  const std::string problems = tsread::streamProblems(ts);
  if (!problems.empty()) ADD_FAILURE() << "the multiplex's output: " << problems;
  // Tables are checked for a failed run as well, but the clock needs a positive rate. The negated
  // test also catches NaN.
  if (!(run.result > 0) || !std::isfinite(config.StartTime)) return;
  double start = std::fmod(config.StartTime, kClockWrapTicks);
  if (start < 0) start += kClockWrapTicks;
  // A packet's 188 * 8 bits at the resulting rate: 1353.6 ticks at 30 Mbit/s.
  const double packetTicks = 1504.0 * 27000000.0 / run.result;
  for (const auto &[pid, stream] : ts.pids) {
    const tsread::PcrLine line = tsread::pcrLine(ts, pid);
    if (!line.valid) continue;
    double off = std::fmod(line.originTicks - (start + line.ticksPerPacket - packetTicks), kClockWrapTicks);
    // Folds the difference into half a range either way, so a start just before the wrap and a PCR
    // just after it count as close.
    if (off > kClockWrapTicks / 2) off -= kClockWrapTicks;
    if (off < -kClockWrapTicks / 2) off += kClockWrapTicks;
    if (std::fabs(off) > 2.0)  // the first PCR's truncation and the fitted slope's
      ADD_FAILURE() << "the PCRs of PID " << pid << " start " << off << " ticks from the start time "
                    << start;
  }
}

// With MUX_HASH_LOG set, every run appends "<test> mux <result> <hash> <bytes>" to that file: one hash
// of everything the library handed the host, so that two builds of the library can be compared run
// by run over the whole suite (bench/mux_vs_ffmpeg/identity.sh).
void recordRunHash(const MuxRun &run) {
  const char *log = std::getenv("MUX_HASH_LOG");
  if (!log) return;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void *p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
  };
  auto mixInts = [&mix](const std::vector<int32_t> &v) {
    mix(v.data(), v.size() * sizeof(int32_t));
    // The length marks where a list ends: without it, {1, 2} then {3} would hash like {1} then {2,
    // 3}.
    int64_t n = static_cast<int64_t>(v.size());
    mix(&n, sizeof n);
  };
  mix(run.output.data(), run.output.size());
  mixInts(run.writeKinds);
  mixInts(run.writeSizes);
  mixInts(run.progressPackets);
  for (const auto *list : {&run.errors, &run.warnings}) {
    for (const Message &m : *list) {
      mix(&m.code, sizeof m.code);
      // The extra byte is the terminating zero, which keeps header and text apart.
      mix(m.header.c_str(), m.header.size() + 1);
      mix(m.text.c_str(), m.text.size() + 1);
    }
    mix("|", 1);
  }
  mix(&run.muxCalls, sizeof run.muxCalls);
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string key = test ? std::string(test->test_suite_name()) + "." + test->name() : "?";
  if (FILE *f = std::fopen(log, "a")) {
    std::fprintf(f, "%s %s %.17g %016llx %zu\n", key.c_str(), run.initReturnedNull ? "init-null" : "mux", run.result,
                 static_cast<unsigned long long>(h), run.output.size());
    std::fclose(f);
  }
}

}  // namespace

void runMux(MuxConfig &config, MuxRun &run, bool keepWriteHandle) {
  // Set before the library is called, so that a callback made during mux_init already finds the
  // run.
  gRun = &run;
  initsdk(onProgress, onWrite, onError, onWarning, memoryRead);
  if (run.checkedWrite) initsdk_checked_write(onCheckedWrite);
  if (!keepWriteHandle) config.WriteHandle = &run;
  config.ErrorHandle = config.WarningHandle = config.ProgressHandle = &run;
  MuxContext *ctx = mux_init(&config);
  run.context = ctx;
  if (!ctx) {
    run.initReturnedNull = true;
    recordRunHash(run);
    return;
  }
  double r = 0;
  // Zero means there is more to do. The limit in the loop ends a run that never finishes.
  while ((r = mux(ctx)) == 0.0) {
    run.muxCalls++;
    if (run.muxCalls > 100000000) break;
  }
  // Counts the last call, which left the loop before its body: three zeros and then a rate make 4.
  run.muxCalls++;
  run.result = r;
  recordRunHash(run);
  expectSoundStream(config, run);
}

}  // namespace plextest
