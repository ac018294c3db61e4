/* Preloaded in front of libplexcore for the identity check: every multiplex a program runs through the
 * shared library is summarised as one hash of everything the library hands its host (each write with
 * its size and kind, each message, each progress count, the result of mux), appended as a line to the
 * file $MUX_HASH_LOG:  <key> mux <result> <hash> <bytes written>   (or "init-null" when mux_init
 * refused). <key> is $MUX_HASH_KEY, else the program's name.
 *
 * With MUX_HASH_CHUNK=n the host's reads are cut into pieces of at most n bytes: the shim asks the
 * host to fill a private ring of n bytes and appends what it got to the library's ring, as a host
 * reading from a pipe would. The library must give the same output either way.
 *
 *   cc -shared -fPIC -O2 -I plexcore/include -o mux_hash_shim.so mux_hash_shim.c -ldl
 *   LD_PRELOAD="mux_hash_shim.so path/to/libplexcore.so.0" MUX_HASH_LOG=... plexmux ...
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plexcore.h"

static ProgressCallback hostProgress;
static WriteCallback hostWrite;
static ErrorCallback hostError;
static WarningCallback hostWarning;
static ReadCallback hostRead;
static CheckedWriteCallback hostChecked;

static unsigned long long hash = 1469598103934665603ull, data = 1469598103934665603ull,
                          calls = 1469598103934665603ull;
static long long written;

static void mixInto(unsigned long long *h, const void *p, size_t n) {
  const unsigned char *b = p;
  for (size_t i = 0; i < n; ++i) *h = (*h ^ b[i]) * 1099511628211ull;
}
static void mix(const void *p, size_t n) { mixInto(&hash, p, n); }
static void mixInt(long long v) { mix(&v, sizeof v); }
static void mixCall(long long count, long long kind) {
  mixInto(&calls, &count, sizeof count);
  mixInto(&calls, &kind, sizeof kind);
}
static void mixText(const char *t) {
  if (t) mix(t, strlen(t) + 1);
  else mixInt(-1);
}

static void *next(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  if (!f) {
    fprintf(stderr, "mux_hash_shim: no %s after the shim\n", name);
    abort();
  }
  return f;
}

static void record(const char *what, double result) {
  const char *log = getenv("MUX_HASH_LOG");
  if (log) {
    const char *key = getenv("MUX_HASH_KEY");
    char line[1024];
    int n = snprintf(line, sizeof line, "%s %s %.17g %016llx %016llx %016llx %lld\n",
                     key ? key : program_invocation_short_name, what, result, data, hash, calls, written);
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      if (write(fd, line, (size_t)n) != n) perror("mux_hash_shim");
      close(fd);
    }
  }
  hash = data = calls = 1469598103934665603ull;
  written = 0;
}

static int32_t onProgress(void *h, int32_t packets) {
  mixInt('P');
  mixInt(packets);
  return hostProgress ? hostProgress(h, packets) : 0;
}
static void onWrite(void *h, const uint8_t *bytes, int32_t count, int32_t kind) {
  mixCall(count, kind);
  mixInto(&data, bytes, (size_t)count);
  written += count;
  if (hostWrite) hostWrite(h, bytes, count, kind);
}
static int32_t onChecked(void *h, const uint8_t *bytes, int32_t count, int32_t kind) {
  mixCall(count, kind);
  mixInto(&data, bytes, (size_t)count);
  written += count;
  int32_t r = hostChecked(h, bytes, count, kind);
  mixCall(r, -1);
  return r;
}
static void onError(void *h, int32_t code, const char *header, const char *message, const char *extra) {
  mixInt('E');
  mixInt(code);
  mixText(header);
  mixText(message);
  mixText(extra);
  if (hostError) hostError(h, code, header, message, extra);
}
static void onWarning(void *h, int32_t code, const char *header, const char *message, int32_t zero) {
  mixInt('W');
  mixInt(code);
  mixText(header);
  mixText(message);
  if (hostWarning) hostWarning(h, code, header, message, zero);
}

/* Appends n bytes to the library's ring the way a host must (the room is already known to fit). */
static void append(InputRing *r, const uint8_t *bytes, size_t n) {
  while (n > 0) {
    size_t room = r->write < r->read ? (size_t)(r->read - r->write - 1)
                                     : (size_t)(r->end - r->write) - (r->read == r->base ? 1 : 0);
    size_t k = n < room ? n : room;
    memcpy(r->write, bytes, k);
    r->write += k;
    bytes += k;
    n -= k;
    if (r->write == r->end) r->write = r->base;
  }
}

static void onRead(void *h, InputRing *ring) {
  static uint8_t *scratch;
  static size_t chunk;
  if (!chunk) {
    const char *c = getenv("MUX_HASH_CHUNK");
    chunk = c ? strtoul(c, NULL, 10) : 0;
    if (chunk) scratch = malloc(chunk + 1);
  }
  if (!chunk || ring->stop) {
    hostRead(h, ring);
    return;
  }
  if (ring->read == ring->write) ring->read = ring->write = ring->scan = ring->base;
  size_t room = ring->write >= ring->read ? (size_t)(ring->size - 1 - (ring->write - ring->read))
                                          : (size_t)(ring->read - ring->write - 1);
  size_t want = room < chunk ? room : chunk;
  if (want == 0) return;
  InputRing small = {scratch, scratch + want + 1, scratch, scratch, (int32_t)(want + 1), scratch, 0};
  hostRead(h, &small);
  append(ring, scratch, (size_t)(small.write - small.read));
}

void initsdk(ProgressCallback progress, WriteCallback write, ErrorCallback error, WarningCallback warning,
             ReadCallback read) {
  void (*real)(ProgressCallback, WriteCallback, ErrorCallback, WarningCallback, ReadCallback) = next("initsdk");
  hostProgress = progress;
  hostWrite = write;
  hostError = error;
  hostWarning = warning;
  hostRead = read;
  hostChecked = NULL;
  real(onProgress, onWrite, onError, onWarning, read ? onRead : NULL);
}

void initsdk_checked_write(CheckedWriteCallback write) {
  void (*real)(CheckedWriteCallback) = next("initsdk_checked_write");
  hostChecked = write;
  real(write ? onChecked : NULL);
}

MuxContext *mux_init(MuxConfig *config) {
  MuxContext *(*real)(MuxConfig *) = next("mux_init");
  hash = data = calls = 1469598103934665603ull;
  written = 0;
  MuxContext *c = real(config);
  if (!c) record("init-null", 0);
  return c;
}

double mux(MuxContext *context) {
  double (*real)(MuxContext *) = next("mux");
  double r = real(context);
  mixInt('M');
  if (r != 0.0) record("mux", r);
  return r;
}
