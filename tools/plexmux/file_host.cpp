#include "file_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plexmux {
namespace {

constexpr size_t kOutputBuffer = 1 << 20;
// Space is set aside in steps of this much ahead of the writes: the file system then finds every
// block of a write already allocated instead of reserving them one by one (about a quarter of the
// CPU a write costs on ext4), and the file is laid out in long runs.
constexpr long long kReserveStep = 8 << 20;

constexpr size_t kReadAhead = 1 << 20;
constexpr size_t kDirectRead = 64 << 10;  // refills this large skip the read-ahead buffer

// One read, retried after an interruption; 0 at the end of the file or on a failure, which ends the
// input as before.
// The room of a ring refill: up to two pieces, the second at the ring's base after a wrap.
struct Room {
  iovec piece[2];
  int pieces = 0;
  size_t total() const { return pieces == 0 ? 0 : piece[0].iov_len + (pieces == 2 ? piece[1].iov_len : 0); }
};

// Moves `n` bytes of the room's start out of it, dropping the pieces it empties.
void consume(Room &room, size_t n) {
  while (room.pieces > 0) {
    if (room.piece[0].iov_len == 0) {
      room.piece[0] = room.piece[1];
      --room.pieces;
      continue;
    }
    if (n == 0) return;
    const size_t k = std::min(n, room.piece[0].iov_len);
    room.piece[0].iov_base = static_cast<uint8_t *>(room.piece[0].iov_base) + k;
    room.piece[0].iov_len -= k;
    n -= k;
  }
}

// Fills the room unless the file ends (or fails, which ends the input as before); returns the bytes
// added. What was read ahead goes first; then a large room is read straight into the ring in one
// call for both pieces, a small one (a low ReadThreshold asks after nearly every packet) through
// the read-ahead buffer.
size_t fillRoom(InputFile &in, Room room) {
  size_t done = 0;
  consume(room, 0);
  while (room.pieces > 0) {
    if (in.aheadPos < in.aheadEnd) {
      const size_t n = std::min(room.piece[0].iov_len, in.aheadEnd - in.aheadPos);
      std::memcpy(room.piece[0].iov_base, in.ahead.data() + in.aheadPos, n);
      in.aheadPos += n;
      done += n;
      consume(room, n);
      continue;
    }
    if (in.ended) break;
    ssize_t n = 0;
    if (room.total() >= kDirectRead) {
      n = ::readv(in.fd, room.piece, room.pieces);
    } else {
      if (in.ahead.empty()) in.ahead.resize(kReadAhead);
      in.aheadPos = in.aheadEnd = 0;
      n = ::read(in.fd, in.ahead.data(), in.ahead.size());
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      in.ended = true;
      break;
    }
    if (room.total() >= kDirectRead) {
      done += static_cast<size_t>(n);
      consume(room, static_cast<size_t>(n));
    } else {
      in.aheadEnd = static_cast<size_t>(n);
    }
  }
  return done;
}

void onRead(void *handle, InputRing *ring) {
  auto *in = static_cast<InputFile *>(handle);
  if (!in || ring->stop) return;
  Room room;
  if (ring->read == ring->write) {
    ring->read = ring->write = ring->scan = ring->base;
    room.piece[0] = {ring->base, static_cast<size_t>(ring->size - 1)};
    room.pieces = 1;
  } else if (ring->write < ring->read) {
    room.piece[0] = {ring->write, static_cast<size_t>(ring->read - ring->write - 1)};
    room.pieces = 1;
  } else {
    // Up to the end (one byte less when read is at the base, so that write never meets it), then
    // on from the base up to read - 1.
    room.piece[0] = {ring->write, static_cast<size_t>(ring->end - ring->write) - (ring->read == ring->base ? 1 : 0)};
    room.pieces = 1;
    if (ring->read != ring->base) {
      room.piece[1] = {ring->base, static_cast<size_t>(ring->read - ring->base - 1)};
      room.pieces = 2;
    }
  }
  const size_t first = room.piece[0].iov_len;
  const size_t added = fillRoom(*in, room);
  if (added < first || room.pieces == 1) {
    ring->write += added;
    if (ring->write == ring->end) ring->write = ring->base;
  } else {
    ring->write = ring->base + (added - first);
  }
}

// Sets the file's space aside up to `end` in whole steps, keeping its size. Where the file system
// cannot (no support, no space, a size limit), writing simply goes on without it and meets the
// same condition itself.
void reserveSpace(OutputFile &out, long long end) {
  if (!out.reserve || end <= out.reserved) return;
  const long long step = (end - out.reserved + kReserveStep - 1) / kReserveStep * kReserveStep;
  if (::fallocate(out.fd, FALLOC_FL_KEEP_SIZE, out.reserved, step) != 0) {
    out.reserve = false;
    return;
  }
  out.reserved += step;
}

// Gives back the space set aside past the last byte written.
void releaseReserve(OutputFile &out) {
  if (out.reserved > out.written && ::ftruncate(out.fd, out.written) == 0) out.reserved = out.written;
  out.reserve = false;
}

// Writes everything, retrying after interruptions and short writes; counts what reached the file.
bool writeAll(OutputFile &out, const uint8_t *bytes, size_t count) {
  reserveSpace(out, out.written + static_cast<long long>(count));
  while (count > 0) {
    ssize_t n = ::write(out.fd, bytes, count);
    const bool stopping = out.stopSignal && *out.stopSignal != 0;
    if (n < 0 && errno == EINTR && !stopping) continue;
    if (n < 0 && errno == EINTR) out.cutByStop = true;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    out.written += n;
    if (count > 0 && stopping) {
      out.cutByStop = true;
      errno = EINTR;
      return false;
    }
  }
  return true;
}

// A failed write (a full disk, a file size limit) may have left part of a packet: cut the file back to
// whole packets, so that what remains is a clean, shorter transport stream, and say so.
void failOutput(OutputFile &out) {
  int err = errno ? errno : EIO;
  out.failed = true;
  out.pending.clear();
  long long whole = out.written - out.written % out.packetSize;
  struct stat st {};
  if (::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(out.fd, whole) == 0)
    out.written = whole;
  if (out.cutByStop) return;  // reported as the stop, with what was kept
  std::fprintf(stderr, "\nplexmux: error writing %s: %s; the output is partial (%lld whole packets kept)\n",
               out.path.c_str(), std::strerror(err), out.written / out.packetSize);
}

bool flushPending(OutputFile &out) {
  bool ok = writeAll(out, out.pending.data(), out.pending.size());
  out.pending.clear();
  return ok;
}

void onWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t) {
  auto *host = static_cast<HostState *>(handle);
  OutputFile &out = host->output;
  if (out.failed || count <= 0) return;
  auto n = static_cast<size_t>(count);
  bool ok = true;
  // Block writes go straight to the file; single packets are gathered first.
  if (out.pending.size() + n > kOutputBuffer) ok = flushPending(out);
  if (ok && n >= kOutputBuffer / 4) {
    ok = writeAll(out, bytes, n);
  } else if (ok) {
    out.pending.insert(out.pending.end(), bytes, bytes + n);
  }
  if (!ok) return failOutput(out);
  // Counts accepted bytes, including those still pending, whereas written counts what reached the
  // file.
  out.bytes += count;
}

int32_t onProgress(void *handle, int32_t packets) {
  auto *host = static_cast<HostState *>(handle);
  if (host->showProgress)
    std::fprintf(stderr, "\rplexmux: %d packets, %.1f MiB", packets, host->output.bytes / 1048576.0);
  if (host->stopSignal && *host->stopSignal != 0) host->stopped = true;
  return host->output.failed || host->stopped ? 1 : 0;
}

void onError(void *handle, int32_t, const char *header, const char *message, const char *extra) {
  if (auto *host = static_cast<HostState *>(handle)) host->errors++;
  std::fprintf(stderr, "%s%s%s", header ? header : "", message ? message : "", extra ? extra : "");
}

void onWarning(void *handle, int32_t, const char *header, const char *message, int32_t) {
  if (auto *host = static_cast<HostState *>(handle)) host->warnings++;
  std::fprintf(stderr, "%s%s", header ? header : "", message ? message : "");
}

}  // namespace

bool openInput(InputFile &in) {
  in.fd = openRegularFile(in.path);
  if (in.fd < 0) return false;
  in.id = fileIdOf(in.fd);
  ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // read from start to end: a larger read-ahead
  return true;
}

bool openOutput(OutputFile &out) {
  out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) return false;
  struct stat st {};
  out.reserve = ::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode);
  out.pending.reserve(kOutputBuffer);
  return true;
}

void closeInput(InputFile &in) {
  if (in.fd >= 0) ::close(in.fd);
  in.fd = -1;
}

bool closeOutput(OutputFile &out) {
  if (out.fd < 0) return true;
  bool ok = !out.failed;
  if (ok && !flushPending(out)) {
    failOutput(out);
    ok = false;
  }
  releaseReserve(out);
  ok = ::close(out.fd) == 0 && ok;
  out.fd = -1;
  return ok;
}

void registerCallbacks() {
  initsdk(onProgress, onWrite, onError, onWarning, onRead);
}

}  // namespace plexmux
