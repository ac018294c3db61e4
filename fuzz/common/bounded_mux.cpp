/*
 * Runs one multiplex entirely in memory and aborts the process when it misbehaves or does not end.
 * runBoundedMux points the global host state at its local result, registers the callbacks and
 * calls mux until it returns non-zero; meanwhile the callbacks feed input through the ring and
 * count output, errors and warnings in that result. The callbacks reach it through the global, so
 * runs must not overlap.
 */
#include "bounded_mux.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing {
namespace {

struct HostState {
  // Points at a local of runBoundedMux and is null between runs, so callbacks may come only while
  // a run is in progress.
  MuxResult *result = nullptr;
  MuxLimits limits;
  int packetSize = 188;
};

HostState gHost;  // the one multiplex in progress; the library allows one per process

[[noreturn]] void report(const char *what, long long value) {
  std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

int32_t onProgress(void *, int32_t) {
  return 0;
}

void onWrite(void *, const uint8_t *bytes, int32_t count, int32_t) {
  MuxResult &result = *gHost.result;
  if (count < 0) report("negative write count", count);
  // Each packet of 188 bytes starts with its sync byte; longer packets carry bytes of their own.
  if (gHost.packetSize == 188) {
    // Writes need not begin on a packet boundary, so the first sync position is worked out from
    // the bytes already written. After 200 bytes, 200 % 188 is 12 and the check starts at 176,
    // which is output offset 376, or 2 * 188.
    for (long long at = (188 - result.bytes % 188) % 188; at < count; at += 188)
      if (bytes[at] != 0x47) report("packet without sync byte at output offset", result.bytes + at);
  }
  result.bytes += count;
  if (gHost.limits.keepOutput) result.output.insert(result.output.end(), bytes, bytes + count);
  const long long packets = result.bytes / gHost.packetSize;
  if (packets > gHost.limits.maxPackets)
    report("multiplex does not end: output packets beyond the bound", packets);
}

void onError(void *, int32_t, const char *, const char *, const char *) {
  ++gHost.result->errors;
}

void onWarning(void *, int32_t, const char *, const char *, int32_t) {
  ++gHost.result->warnings;
}

// Copies the smallest of what is left, the room and maxChunk; returns 0 once the input is used up.
size_t copyIn(MemoryInput &in, uint8_t *to, size_t room) {
  size_t n = in.size - in.position;
  if (n > room) n = room;
  if (in.maxChunk != 0 && n > in.maxChunk) n = in.maxChunk;
  if (n != 0) std::memcpy(to, in.bytes + in.position, n);
  in.position += n;
  return n;
}

// The host side of the ring protocol as plexcore.h describes it.
void onRead(void *handle, InputRing *ring) {
  auto *in = static_cast<MemoryInput *>(handle);
  if (in == nullptr || ring->stop) return;
  if (ring->read == ring->write) {
    // Equal read and write pointers mean an empty ring, so a refill always leaves at least one
    // byte unused; a completely full ring would look empty.
    ring->read = ring->write = ring->scan = ring->base;
    ring->write += copyIn(*in, ring->base, static_cast<size_t>(ring->size - 1));
  } else if (ring->write < ring->read) {
    ring->write += copyIn(*in, ring->write, static_cast<size_t>(ring->read - ring->write - 1));
  } else {
    // With read at the base, filling up to the end would wrap write onto read, so one byte is held
    // back.
    const size_t room = static_cast<size_t>(ring->end - ring->write) - (ring->read == ring->base ? 1 : 0);
    ring->write += copyIn(*in, ring->write, room);
    if (ring->write == ring->end) {
      ring->write = ring->base;
      if (ring->read > ring->base)
        ring->write += copyIn(*in, ring->base, static_cast<size_t>(ring->read - ring->base - 1));
    }
  }
}

}  // namespace

int effectivePacketSize(int32_t configured) {
  // Sizes outside 188 to 512 fall back to 188: both 0 and 513 give 188.
  return configured >= 188 && configured <= 512 ? configured : 188;
}

MuxResult runBoundedMux(MuxConfig &config, const MuxLimits &limits) {
  MuxResult result;
  // Set before mux_init, which can already report errors through the callbacks.
  gHost.result = &result;
  gHost.limits = limits;
  gHost.packetSize = effectivePacketSize(config.PacketSize);
  config.WriteHandle = config.ErrorHandle = config.WarningHandle = config.ProgressHandle = &gHost;
  initsdk(onProgress, onWrite, onError, onWarning, onRead);
  MuxContext *context = mux_init(&config);
  if (context == nullptr) {
    result.initFailed = true;
    if (result.errors != 1) report("mux_init gave no context without exactly one fatal error", result.errors);
    gHost.result = nullptr;
    return result;
  }
  // Only calls that return 0.0 count towards the limit; the final one does not.
  while ((result.rate = mux(context)) == 0.0) {
    if (++result.muxCalls > limits.maxMuxCalls)
      report("multiplex does not end: calls of mux beyond the bound", result.muxCalls);
  }
  gHost.result = nullptr;
  return result;
}

void checkWholePackets(const MuxResult &result, int packetSize) {
  if (result.errors > 1) report("more than one fatal error", result.errors);
  if (result.bytes % packetSize != 0) report("output ends inside a packet, bytes", result.bytes);
}

}  // namespace fuzzing
