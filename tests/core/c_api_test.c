/* A host written in plain C against the public header, linked with the shared library. */
#include <plexcore.h>
#include <stdio.h>
#include <string.h>

static unsigned char input[188 * 20];
static size_t inputPos = 0;
static long bytesOut = 0;
static int errors = 0;

static int32_t progress(void *h, int32_t packets) { (void)h; (void)packets; return 0; }
static void writeBytes(void *h, const uint8_t *b, int32_t n, int32_t kind) {
  (void)h; (void)kind;
  /* Only blocks that begin with the sync byte count towards the total. */
  if (n > 0 && b[0] == 0x47) bytesOut += n;
}
static void error(void *h, int32_t code, const char *header, const char *msg, const char *extra) {
  (void)h; (void)extra;
  fprintf(stderr, "%s%s", header, msg);
  /* Adding code + 1 lets an error with code 0 count too. */
  errors += code + 1;
}
static void warning(void *h, int32_t code, const char *header, const char *msg, int32_t zero) {
  (void)h; (void)code; (void)header; (void)msg; (void)zero;
}
static void readInput(void *h, InputRing *r) {
  (void)h;
  if (r->stop) return;
  /* An empty ring restarts at its base, which gives the longest unbroken space; scan has to move
     along with the other two pointers. */
  if (r->read == r->write) r->read = r->write = r->scan = r->base;
  while (inputPos < sizeof input) {
    /* One byte stays free, because read == write means empty. With read at base the last byte is
       left unused, since wrapping after it would make the pointers equal. The limit is worked out
       anew for each byte because a wrap changes which case applies. */
    uint8_t *limit = r->write < r->read ? r->read - 1 : r->end - (r->read == r->base ? 1 : 0);
    if (r->write >= limit) break;
    *r->write++ = input[inputPos++];
    if (r->write == r->end) r->write = r->base;
  }
}

static int32_t refuseWrites(void *handle, const uint8_t *bytes, int32_t count, int32_t kind) {
  (void)handle;
  (void)bytes;
  (void)count;
  (void)kind;
  return 1;
}

int main(void) {
  MuxConfig cfg;
  ProgramRecord prog;
  DataStreamRecord data;
  double rate = 0;
  MuxContext *ctx;
  int i;
  memset(&cfg, 0, sizeof cfg);
  memset(&prog, 0, sizeof prog);
  memset(&data, 0, sizeof data);
  for (i = 0; i < 20; ++i) {
    input[i * 188] = 0x47;
    input[i * 188 + 1] = 0x00;
    input[i * 188 + 2] = 0x40;
    /* 0x10 marks a packet with payload only; the low four bits are the continuity counter, which
       wraps after 15, so packet 17 carries 1. */
    input[i * 188 + 3] = (uint8_t)(0x10 | (i & 15));
  }
  cfg.PSIFlags = PSI_GENERATE_PSI;
  cfg.PSIPATrep = cfg.PSIPMTrep = 10.0;
  cfg.Programs = &prog;
  prog.ProgramNumber = 1;
  prog.PIDWord = 0x40 | (0x30u << PROG_PMT_PID_SHIFT);
  prog.PCRInterval = 40;
  prog.ProgramDataStreams[0] = &data;
  data.StreamFlags = 0x40;
  data.StreamType = 6;
  data.Rate = 200000;
  cfg.TransportRate = 1000000;
  initsdk(progress, writeBytes, error, warning, readInput);
  ctx = mux_init(&cfg);
  if (!ctx) return 1;
  /* mux returns 0 while there is more to do, and the transport rate once it has finished. */
  while ((rate = mux(ctx)) == 0.0) {
  }
  /* 22 packets are the 20 of the input plus at least one PAT and one PMT. */
  if (errors || rate != 1000000.0 || bytesOut < 22 * 188) {
    fprintf(stderr, "rate %f bytes %ld errors %d\n", rate, bytesOut, errors);
    return 1;
  }
  if (!(prog.PIDWord & PROG_PCR_CARRIED)) return 1;
  /* The checked write callback: a refused write ends the multiplex with a negative result. */
  initsdk_checked_write(refuseWrites);
  ctx = mux_init(&cfg);
  if (!ctx) return 1;
  while ((rate = mux(ctx)) == 0.0) {
  }
  /* The first run left errors at 0, so a single error with code 3 makes the sum 4. */
  if (rate >= 0 || errors != 3 + 1) return 1;
  printf("C host: %ld bytes at %.0f bit/s\n", bytesOut, rate);
  return 0;
}
