/*
 * Connects the multiplexer library to the current run. The callbacks carry no run of their own, so
 * all but onRead find it through activeHost, which a HostedRun sets and clears; onRead works from
 * its handle alone. onWrite only notes a failed write in the sink, and onProgress turns that, or a
 * Cancel, into a stop request by returning 1.
 */
#include "generate/mux_hosting.h"

#include <cmath>
#include <cstdio>

namespace plexwright {
namespace {

MuxHost *activeHost = nullptr;

constexpr int kMaxMultiplexPercent = 95;

// The pause check comes first, so Cancel is looked at once the pause is over. Without a current
// host it returns 1 as well.
int32_t onProgress(void *, int32_t packets) {
  if (!activeHost) return 1;
  MuxHost &host = *activeHost;
  GenerateRun &run = host.run;
  host.dialog.pauseCheck(ProgressAnimation::Multiplex);
  host.dialog.SetStatus(kMultiplexing);
  if (host.dialog.TakeCancel()) {
    run.cancelled = true;
    run.muxStopRequested = true;
    return 1;
  }
  // A failed write cannot be repaired by going on: stop and let the run report the partial output.
  if (run.records.sink.writeFailed) {
    run.muxStopRequested = true;
    return 1;
  }
  run.cancelled = false;
  host.dialog.SetStatus("Multiplexed " + std::to_string(packets) + " packets.");
  host.dialog.SetProgress(multiplexPercent(packets, run.runDuration, run.progressRate));
  return 0;
}

void onWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t) {
  auto *sink = static_cast<OutputSink *>(handle);
  if (!activeHost || !sink || count <= 0) return;
  // After the first failure later blocks are dropped, so the message appears once. A sink without
  // an open file counts as a failed write.
  if (!sink->writeFailed) {
    sink->packets += count / 188;
    size_t wanted = static_cast<size_t>(count);
    if (!sink->file || std::fwrite(bytes, 1, wanted, sink->file) != wanted) {
      sink->writeFailed = true;
      activeHost->ui.tell(kWriteFailed);
    }
  }
  if (activeHost->run.cancelled) activeHost->dialog.SetStatus(kCancelling);
}

void onError(void *, int32_t code, const char *header, const char *message, const char *extra) {
  if (!activeHost) return;
  MuxHost &host = *activeHost;
  host.run.muxError = true;
  if (!host.log.append(muxErrorEntry(code, header, message, extra))) return;
  std::string text = kMuxErrorBox;
  // A null part joins as empty text, because appending a null pointer to a std::string is
  // undefined.
  text += header ? header : "";
  text += message ? message : "";
  text += extra ? extra : "";
  host.ui.tell(text);
}

void onWarning(void *, int32_t code, const char *header, const char *message, int32_t) {
  if (!activeHost) return;
  MuxHost &host = *activeHost;
  ++host.run.warningCount;
  host.run.cancelled = false;
  if (code != kMinorWarningCode) {
    host.dialog.SetStatus(std::to_string(host.run.warningCount) + " Warnings.See log file.");
    host.ui.wait(300);
  }
  host.log.append(muxWarningEntry(code, header, message, nullptr));
}

size_t readInto(std::FILE *file, uint8_t *to, size_t room) {
  if (room == 0 || !file) return 0;
  return std::fread(to, 1, room, file);
}

void onRead(void *handle, InputRing *ring) {
  auto *source = static_cast<InputSource *>(handle);
  if (!source || !ring) return;
  fillInputRing(source->file, *ring);
}

}  // namespace

HostedRun::HostedRun(MuxHost &host) {
  activeHost = &host;
}
HostedRun::~HostedRun() {
  activeHost = nullptr;
}

void registerHostCallbacks() {
  initsdk(onProgress, onWrite, onError, onWarning, onRead);
}

int multiplexPercent(int64_t packets, double durationSeconds, double rateBitsPerSecond) {
  // Bits to bytes: 10 s at 8,000,000 bits/s expects 10,000,000 bytes, so 26,595 packets (4,999,860
  // bytes) give 49.
  double expectedBytes = durationSeconds * rateBitsPerSecond * 0.125;
  if (!(expectedBytes > 0.0)) return 0;
  double percent = std::trunc(static_cast<double>(packets) * 188.0 / expectedBytes * 100.0);
  // The negated comparison also catches NaN, and huge values stop here before the cast to int,
  // which would be undefined for them.
  if (!(percent < kMaxMultiplexPercent)) return kMaxMultiplexPercent;
  return percent < 0.0 ? 0 : static_cast<int>(percent);
}

void fillInputRing(std::FILE *file, InputRing &ring) {
  if (ring.stop) return;
  // Equal pointers mean an empty ring, so each fill leaves one byte unused: a full ring would
  // otherwise look empty. Rewinding to the base gives the longest single read.
  if (ring.read == ring.write) {
    ring.read = ring.write = ring.scan = ring.base;
    ring.write += readInto(file, ring.base, static_cast<size_t>(ring.size - 1));
  } else if (ring.write < ring.read) {
    ring.write += readInto(file, ring.write, static_cast<size_t>(ring.read - ring.write - 1));
  } else {
    size_t room = static_cast<size_t>(ring.end - ring.write) - (ring.read == ring.base ? 1 : 0);
    ring.write += readInto(file, ring.write, room);
    if (ring.write == ring.end) {
      ring.write = ring.base;
      // Reaching the end means read lies past the base, so the room cannot be negative. With size
      // 8, read at 3 and write at 6, two bytes go in before the end and two at the base, leaving
      // write at 2.
      ring.write += readInto(file, ring.base, static_cast<size_t>(ring.read - ring.base - 1));
    }
  }
}

}  // namespace plexwright
