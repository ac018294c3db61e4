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
  CheckedWriteCallback checkedWrite = nullptr;  // takes the place of write when set
};

HostCallbacks &hostCallbacks();

int32_t callProgress(void *handle, int32_t packets);
// False when the host's checked write callback reports a failure.
bool callWrite(void *handle, const uint8_t *bytes, int32_t count, int32_t kind);
void callError(void *handle, int32_t code, const char *header, const char *message);
void callWarning(void *handle, int32_t code, const char *header, const char *message);
void callRead(void *inputHandle, InputRing *ring);

}  // namespace plex
