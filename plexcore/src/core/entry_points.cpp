// The C interface: initsdk, mux_init, mux. Nothing is thrown across it.
#include <new>

#include "core/callbacks.h"
#include "messages/messages.h"
#include "core/mux_init.h"
#include "scheduler/packet_output.h"
#include "plexcore.h"
#include "scheduler/scheduler.h"

using plex::createContext;
using plex::fatal;
using plex::flushOutput;
using plex::HostCallbacks;
using plex::hostCallbacks;
using plex::kNoPid;
using plex::LoopResult;
using plex::MuxFatalError;
using plex::runLoop;

// The public MuxContext is opaque; it is the library's own context.
static ::MuxContext *toPublic(plex::MuxContext *c) { return reinterpret_cast<::MuxContext *>(c); }
static plex::MuxContext *toInternal(::MuxContext *c) { return reinterpret_cast<plex::MuxContext *>(c); }

namespace {
// Allocation failure is reported without a context (packet 0, time 0.00).
void reportOutOfMemory() {
  // Called from inside the catch handlers below, where a sibling handler would not catch a second
  // throw, so the exception raised by fatal must end here or it would cross the C interface.
  try {
    fatal(nullptr, 35, kNoPid);
  } catch (const MuxFatalError &) {
  }
}
}  // namespace

// Replaces the whole callback set, so a checked write callback given earlier is lost:
// initsdk_checked_write has to come after initsdk.
extern "C" PLEXCORE_API void initsdk(ProgressCallback progress, WriteCallback write, ErrorCallback error,
                                     WarningCallback warning, ReadCallback read) {
  hostCallbacks() = HostCallbacks{progress, write, error, warning, read};
}

extern "C" PLEXCORE_API void initsdk_checked_write(CheckedWriteCallback write) {
  hostCallbacks().checkedWrite = write;
}

extern "C" PLEXCORE_API ::MuxContext *mux_init(MuxConfig *config) {
  if (!config) return nullptr;
  try {
    return toPublic(createContext(*config));
  } catch (const MuxFatalError &) {
  } catch (const std::bad_alloc &) {
    reportOutOfMemory();
  } catch (...) {
  }
  return nullptr;
}

// Returns 0.0 when the pass limit stopped the loop: the context stays alive and the next call with
// the same handle carries on. For a non-null handle, the other results (transport rate on
// completion, -1.0 on failure) mean that it has been freed and must not be used again.
extern "C" PLEXCORE_API double mux(::MuxContext *handle) {
  plex::MuxContext *context = toInternal(handle);
  if (!context) return -1.0;
  try {
    if (runLoop(*context) == LoopResult::kPassLimit) return 0.0;
    flushOutput(*context);
    double rate = context->transportRate;
    delete context;
    return rate;
  } catch (const MuxFatalError &) {
  } catch (const std::bad_alloc &) {
    reportOutOfMemory();
  } catch (...) {
  }
  delete context;
  return -1.0;
}
