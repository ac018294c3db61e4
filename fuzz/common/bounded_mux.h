// An in-memory host for fuzz targets. Every multiplex it runs must end: more output packets or
// more calls of mux than any sane configuration of the targets' small streams needs is reported
// with abort(), so libFuzzer keeps the input as a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plexcore.h"

namespace fuzzing {

// One input stream; pass its address as a record's InputHandle.
struct MemoryInput {
  const uint8_t *bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  size_t maxChunk = 0;  // 0: fill what the ring takes; else at most this many bytes per call
};

struct MuxLimits {
  long long maxPackets = 200000;
  long long maxMuxCalls = 2000000;
  bool keepOutput = false;  // collect the output bytes (else only count them)
};

struct MuxResult {
  bool initFailed = false;
  double rate = 0;  // mux's last result
  int errors = 0;
  int warnings = 0;
  long long bytes = 0;
  long long muxCalls = 0;
  std::vector<uint8_t> output;
};

// The packet size the library writes for a configured PacketSize.
int effectivePacketSize(int32_t configured);

// Registers the host's callbacks, runs mux_init and mux until it returns non-zero. The config's
// four handles are set by the host. Aborts when mux_init fails without exactly one fatal error.
MuxResult runBoundedMux(MuxConfig &config, const MuxLimits &limits = {});

// Aborts with "fuzz check failed: <what>" when the output is not whole packets of the packet size or
// more than one fatal error was reported. (A 188-byte packet without its sync byte aborts as it is
// written.)
void checkWholePackets(const MuxResult &result, int packetSize);

}  // namespace fuzzing
