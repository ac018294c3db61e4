// Numbered fatal errors and warnings, reported through the host's callbacks.
#pragma once
#include <cstdint>

namespace plex {

struct MuxContext;

// Thrown by the fatal routine after the error callback returned; caught at mux_init and mux only.
struct MuxFatalError {
  int code;
};

constexpr int kNoPid = -1;
// A configuration number out of range; its message takes the string argument.
constexpr int kValueOutOfRange = 65;
constexpr int kLastFatalCode = 65;

const char *fatalText(int code);    // null for codes without a text
const char *warningText(int code);  // null outside 0..26

// Formats the header and message, calls the error callback, then unwinds to the entry point.
[[noreturn]] void raiseFatal(MuxContext *ctx, int code, int pid, const char *text, double value,
                             int32_t number);
[[noreturn]] inline void fatal(MuxContext *ctx, int code, int pid, int32_t number = 0) {
  raiseFatal(ctx, code, pid, nullptr, 0.0, number);
}
[[noreturn]] inline void fatalValue(MuxContext *ctx, int code, int pid, double value) {
  raiseFatal(ctx, code, pid, nullptr, value, 0);
}
[[noreturn]] inline void fatalWithText(MuxContext *ctx, int code, int pid, const char *text) {
  raiseFatal(ctx, code, pid, text, 0.0, 0);
}
void warning(MuxContext *ctx, int code, int pid, int32_t number = 0);

// The texts as they were last handed to a callback (tests and hosts that print them).
void formatFatalHeader(MuxContext *ctx, int pid, char *out, int size);
void formatWarningHeader(MuxContext *ctx, int pid, char *out, int size);

}  // namespace plex
