// The packet loop on a PSI-plus-data multiplex: packets per second and peak memory for a long output.
// Usage: mux_loop_bench [gigabytes of output, default 1]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plexcore.h"

namespace {

// One input's endless supply: serve keeps position below packets.size(), and packets must not be
// empty, since the position is taken modulo its size.
struct LoopInput {
  std::vector<uint8_t> packets;  // one second's worth, served in a loop
  size_t position = 0;
  long long remaining = 0;  // bytes still to serve
};

// Sum of the bytes handed to onWrite, from which main works out the packet count.
long long gBytes = 0;

int32_t onProgress(void *, int32_t) { return 0; }
// Discards the output, so no disk speed enters the measurement. Each chunk must start with 0x47,
// the transport stream sync byte; a chunk that is not packet aligned ends the run.
void onWrite(void *, const uint8_t *bytes, int32_t count, int32_t) {
  gBytes += count;
  if (bytes[0] != 0x47) std::abort();
}
void onError(void *, int32_t, const char *h, const char *m, const char *) { std::fprintf(stderr, "%s%s", h, m); }
void onWarning(void *, int32_t, const char *, const char *, int32_t) {}

// Copies up to room bytes and starts the packets over when they run out; it returns less than room
// only once remaining is used up. With 1,128,000 bytes of packets, position 1,127,000 and room
// 4000, it copies 1000 bytes, wraps to 0 and copies 3000 more.
size_t serve(LoopInput &in, uint8_t *to, size_t room) {
  size_t done = 0;
  while (done < room && in.remaining > 0) {
    size_t n = std::min({room - done, in.packets.size() - in.position, static_cast<size_t>(in.remaining)});
    std::memcpy(to + done, in.packets.data() + in.position, n);
    done += n;
    in.remaining -= static_cast<long long>(n);
    in.position = (in.position + n) % in.packets.size();
  }
  return done;
}

// Refills the ring as far as it can. Equal read and write pointers mean empty, so one byte always
// stays free; a full ring would otherwise look empty.
void onRead(void *handle, InputRing *r) {
  auto *in = static_cast<LoopInput *>(handle);
  if (r->stop) return;
  if (r->read == r->write) {
    // An empty ring starts again at its base, which gives the longest unbroken stretch to fill.
    r->read = r->write = r->scan = r->base;
    r->write += serve(*in, r->base, static_cast<size_t>(r->size - 1));
  } else if (r->write < r->read) {
    r->write += serve(*in, r->write, static_cast<size_t>(r->read - r->write - 1));
  } else {
    // Say the ring runs from 0 to 100 with read at 30 and write at 80: 20 bytes fill it to the
    // end, write wraps to 0, and 29 more bring it to 29, just short of read. With read at the
    // base, the byte held back here keeps write off the end, so the wrap below is not taken.
    r->write += serve(*in, r->write, static_cast<size_t>(r->end - r->write) - (r->read == r->base ? 1 : 0));
    if (r->write == r->end) {
      r->write = r->base;
      r->write += serve(*in, r->base, static_cast<size_t>(r->read - r->base - 1));
    }
  }
}

// Builds packets with a payload and no adaptation field, the low four bits of the last header byte
// counting 0 to 15. A count divisible by 16, such as 6000, lets the loop restart at 0 right after
// 15.
std::vector<uint8_t> makePackets(int pid, int count) {
  std::vector<uint8_t> out(static_cast<size_t>(count) * 188, 0xAB);
  for (int i = 0; i < count; ++i) {
    uint8_t *p = &out[static_cast<size_t>(i) * 188];
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>(pid >> 8);
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (i & 15));
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
  const double rate = 40000000;  // 40 Mbit/s: 4 data streams of 9 Mbit/s, PSI, PCR and null packets
  const long long totalBytes = static_cast<long long>(gigabytes * 1e9);
  // Each of the four streams gets a quarter of 90 percent of the output, cut to whole packets: 1
  // GB gives 1,196,808 packets, or 224,999,904 bytes.
  const long long dataBytes = static_cast<long long>(totalBytes * 0.9 / 4 / 188) * 188;
  LoopInput inputs[4];
  DataStreamRecord data[4] = {};
  MuxConfig cfg{};
  ProgramRecord prog{};
  cfg.PSIFlags = PSI_GENERATE_PSI;
  cfg.PSIPATrep = cfg.PSIPMTrep = 10;
  cfg.TransportRate = rate;
  cfg.OutBufPackets = 512;
  cfg.Programs = &prog;
  prog.ProgramNumber = 1;
  prog.PIDWord = 0x21 | (0x30u << PROG_PMT_PID_SHIFT);
  prog.PCRInterval = 40;
  for (int i = 0; i < 4; ++i) {
    inputs[i].packets = makePackets(0x100 + i, 6000);
    inputs[i].remaining = dataBytes;
    // The same PID as in the packets made above; the two must change together.
    data[i].StreamFlags = static_cast<uint32_t>(0x100 + i) | SF_RENUMBER_CC;
    data[i].StreamType = 6;
    data[i].Rate = rate * 0.9 / 4;
    // This pointer comes back as the handle in onRead, so inputs has to outlive the multiplexing.
    data[i].InputHandle = &inputs[i];
    prog.ProgramDataStreams[i] = &data[i];
  }
  initsdk(onProgress, onWrite, onError, onWarning, onRead);
  // The clock starts before mux_init, so setup counts towards the time.
  auto t0 = std::chrono::steady_clock::now();
  MuxContext *ctx = mux_init(&cfg);
  if (!ctx) return 1;
  // All the work happens in the condition; the first nonzero result ends the run.
  while (mux(ctx) == 0.0) {
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  double packets = gBytes / 188.0;
  // Linux reports ru_maxrss in kilobytes, hence the single division by 1024 to get MiB.
  std::printf("output %.2f GB, %.0f packets in %.2f s: %.2f million packets/s, peak RSS %.1f MiB\n", gBytes / 1e9,
              packets, seconds, packets / seconds / 1e6, ru.ru_maxrss / 1024.0);
  return 0;
}
