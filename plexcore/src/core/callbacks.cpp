/*
 * Forwards progress, output, messages and input requests to the functions the host stored in one
 * process-wide table, looking up the slot at call time so that an empty one yields a neutral
 * result.
 */
#include "core/callbacks.h"

namespace plex {

HostCallbacks &hostCallbacks() {
  static HostCallbacks callbacks;
  return callbacks;
}

// A host that registered no callback for a slot simply gets nothing through it.
int32_t callProgress(void *handle, int32_t packets) {
  auto fn = hostCallbacks().progress;
  return fn ? fn(handle, packets) : 0;
}

bool callWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t kind) {
  // The checked callback reports success as 0. The plain one cannot report failure, so that path
  // returns true.
  if (auto checked = hostCallbacks().checkedWrite) return checked(handle, bytes, count, kind) == 0;
  if (auto fn = hostCallbacks().write) fn(handle, bytes, count, kind);
  return true;
}

void callError(void *handle, int32_t code, const char *header, const char *message) {
  if (auto fn = hostCallbacks().error) fn(handle, code, header, message, nullptr);
}

void callWarning(void *handle, int32_t code, const char *header, const char *message) {
  if (auto fn = hostCallbacks().warning) fn(handle, code, header, message, 0);
}

void callRead(void *inputHandle, InputRing *ring) {
  if (auto fn = hostCallbacks().read) fn(inputHandle, ring);
}

}  // namespace plex
