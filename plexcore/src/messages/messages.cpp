// The fatal and warning routines: a header that locates the problem, the catalogue text, the callback.
#include "messages/messages.h"

#include <cstdio>
#include <cstring>

#include "core/callbacks.h"
#include "core/mux_types.h"

namespace plex {
namespace {

// Longer texts are cut to 255 characters and a terminator by snprintf.
constexpr int kTextSize = 256;
// Process-wide storage, valid during the callback (one multiplex per process).
char gHeader[kTextSize];
char gMessage[kTextSize];

// Without a context the header reports packet 0 and time 0.00.
long packetOf(const MuxContext *ctx) { return ctx ? ctx->packetsWritten : 0; }
// The base runs at 90 kHz, so a value of 180000 prints as 2.00.
double secondsOf(const MuxContext *ctx) { return ctx ? clockBaseLow(ctx->now) / 90000.0 : 0.0; }

// The catalogue formats take one argument; %X formats get it as unsigned, %li as long.
void formatNumber(char *out, const char *fmt, int32_t number) {
  // The longer pattern is tested first, because the plain % test would match it too and pass an
  // unsigned where the format reads a long.
  if (std::strstr(fmt, "%li")) {
    std::snprintf(out, kTextSize, fmt, static_cast<long>(number));
  } else if (std::strchr(fmt, '%')) {
    std::snprintf(out, kTextSize, fmt, static_cast<unsigned>(number));
  } else {
    std::snprintf(out, kTextSize, "%s", fmt);
  }
}

}  // namespace

// PID 0 is a real PID and is printed; only a negative value such as kNoPid drops the field.
void formatFatalHeader(MuxContext *ctx, int pid, char *out, int size) {
  if (pid >= 0)
    std::snprintf(out, size, "\nFatal Error: packet = %li, PID = 0x%04X, time = %.2lfs\n", packetOf(ctx),
                  static_cast<unsigned>(pid), secondsOf(ctx));
  else
    std::snprintf(out, size, "\nFatal Error: packet = %li, time = %.2lfs\n", packetOf(ctx), secondsOf(ctx));
}

void formatWarningHeader(MuxContext *ctx, int pid, char *out, int size) {
  if (pid >= 0)
    std::snprintf(out, size, "\nWarning: packet = %li, pid = 0x%04X, time = %.2lfs\n", packetOf(ctx),
                  static_cast<unsigned>(pid), secondsOf(ctx));
  else
    std::snprintf(out, size, "\nWarning: packet = %li, time = %.2lfs\n", packetOf(ctx), secondsOf(ctx));
}

// The code decides which argument reaches the text: 65 and 30 to 39 take the string, the others
// from 40 up the double, the rest the integer. Code 65 must be tested before the range from 40, or
// its string format would be given a double.
void raiseFatal(MuxContext *ctx, int code, int pid, const char *text, double value, int32_t number) {
  if (ctx) ctx->fatalCount++;
  formatFatalHeader(ctx, pid, gHeader, kTextSize);
  const char *fmt = fatalText(code);
  if (!fmt) {
    gMessage[0] = '\0';
  } else if (code == kValueOutOfRange || (code >= 30 && code < 40)) {
    std::snprintf(gMessage, kTextSize, fmt, text ? text : "");
  } else if (code >= 40) {
    std::snprintf(gMessage, kTextSize, fmt, value);
  } else {
    formatNumber(gMessage, fmt, number);
  }
  callError(ctx ? ctx->errorHandle : nullptr, code, gHeader, gMessage);
  // Reached only if the callback returns; the throw keeps the noreturn promise that callers rely
  // on.
  throw MuxFatalError{code};
}

void warning(MuxContext *ctx, int code, int pid, int32_t number) {
  if (ctx) ctx->warningCount++;
  formatWarningHeader(ctx, pid, gHeader, kTextSize);
  const char *fmt = warningText(code);
  if (fmt)
    formatNumber(gMessage, fmt, number);
  else
    gMessage[0] = '\0';
  // Control then returns to the caller, and the next message of either sort overwrites both
  // buffers.
  callWarning(ctx ? ctx->warningHandle : nullptr, code, gHeader, gMessage);
}

}  // namespace plex
