// The process-wide set of host callbacks stored by initsdk, and the forwarding calls.
#pragma once
#include "plexcore.h"

namespace plex {

struct HostCallbacks {
  ProgressCallback progress = nullptr;
  WriteCallback write = nullptr;
  ErrorCallback error = nullptr;
  WarningCallback warning = nullptr;
  ReadCallback read = nullptr;
};

HostCallbacks &hostCallbacks();

int32_t callProgress(void *handle, int32_t packets);
void callWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t kind);
void callError(void *handle, int32_t code, const char *header, const char *message);
void callWarning(void *handle, int32_t code, const char *header, const char *message);
void callRead(void *inputHandle, InputRing *ring);

}  // namespace plex
