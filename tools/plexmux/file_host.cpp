/*
 * Connects the library to files through callbacks. onRead refills an input's ring from its file,
 * while onWrite gathers or writes the output and onProgress reports a failed write back through
 * its return value. Read callbacks get an InputFile as handle, the others a HostState. closeOutput
 * has to be called at the end, because gathered bytes may still be waiting in memory.
 */
#include "file_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plexmux {
namespace {

constexpr size_t kInputBuffer = 1 << 20;
constexpr size_t kOutputBuffer = 1 << 20;

size_t readInto(InputFile &in, uint8_t *to, size_t room) {
  if (room == 0 || in.ended) return 0;
  size_t n = fread_unlocked(to, 1, room, in.file);  // one thread: no stream locking per refill
  // fread returns less than asked only at the end of the file or on an error, so a short count
  // stops all further reads.
  if (n < room) in.ended = true;
  return n;
}

// Equal read and write pointers mean an empty ring, so one byte always stays free. With size 10,
// read at 3 and write at 7, three bytes fill places 7 to 9, write wraps to the base and two more
// fill 0 and 1, leaving place 2 unused.
void onRead(void *handle, InputRing *ring) {
  auto *in = static_cast<InputFile *>(handle);
  if (!in || ring->stop) return;
  if (ring->read == ring->write) {
    ring->read = ring->write = ring->scan = ring->base;
    ring->write += readInto(*in, ring->base, static_cast<size_t>(ring->size - 1));
  } else if (ring->write < ring->read) {
    ring->write += readInto(*in, ring->write, static_cast<size_t>(ring->read - ring->write - 1));
  } else {
    // When read is at the base, the free byte must be the last one. Write then cannot reach the
    // end, and the wrapped read below never computes a negative room.
    size_t room = static_cast<size_t>(ring->end - ring->write) - (ring->read == ring->base ? 1 : 0);
    ring->write += readInto(*in, ring->write, room);
    if (ring->write == ring->end) {
      ring->write = ring->base;
      ring->write += readInto(*in, ring->base, static_cast<size_t>(ring->read - ring->base - 1));
    }
  }
}

// Writes everything, retrying after interruptions and short writes; counts what reached the file.
bool writeAll(OutputFile &out, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(out.fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so one is supplied for the message in failOutput.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    out.written += n;
  }
  return true;
}

// A failed write (a full disk, a file size limit) may have left part of a packet: cut the file back to
// whole packets, so that what remains is a clean, shorter transport stream, and say so.
void failOutput(OutputFile &out) {
  // Saved first, because the calls below may overwrite errno.
  int err = errno ? errno : EIO;
  out.failed = true;
  out.pending.clear();
  // With 1000 bytes written and packets of 188, the file is cut to 940 bytes, five packets. A pipe
  // or device cannot be cut and keeps its count.
  long long whole = out.written - out.written % out.packetSize;
  struct stat st {};
  if (::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(out.fd, whole) == 0)
    out.written = whole;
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
  return host->output.failed ? 1 : 0;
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
  int fd = openRegularFile(in.path);
  if (fd < 0) return false;
  in.id = fileIdOf(fd);
  in.file = ::fdopen(fd, "rb");
  // From fdopen on, the stream owns the descriptor and fclose closes it; only when fdopen fails
  // must it be closed by hand.
  if (!in.file) {
    ::close(fd);
    return false;
  }
  // The buffer has to be set before the first read from the stream.
  std::setvbuf(in.file, nullptr, _IOFBF, kInputBuffer);
  return true;
}

bool openOutput(OutputFile &out) {
  out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) return false;
  out.pending.reserve(kOutputBuffer);
  return true;
}

void closeInput(InputFile &in) {
  if (in.file) std::fclose(in.file);
  in.file = nullptr;
}

// An output that is not open counts as success, so a second call does no harm.
bool closeOutput(OutputFile &out) {
  if (out.fd < 0) return true;
  bool ok = !out.failed;
  if (ok && !flushPending(out)) {
    failOutput(out);
    ok = false;
  }
  // close stands first so that it runs even after a failure, and its own error also makes the
  // result false.
  ok = ::close(out.fd) == 0 && ok;
  out.fd = -1;
  return ok;
}

void registerCallbacks() {
  initsdk(onProgress, onWrite, onError, onWarning, onRead);
}

}  // namespace plexmux
