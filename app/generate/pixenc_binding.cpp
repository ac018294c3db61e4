// libpixenc, opened on the first call that needs it: loading it loads libavcodec and its many
// libraries, which the program's other work (inspection, checks, extraction) never uses.
#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "generate/encoder_library.h"
#include "pixenc.h"

namespace plexwright {
namespace {

struct PixencCalls {
  bool (*create)(MPG_PARMS, const char *) = nullptr;
  void (*convert)(const uint8_t *, uint8_t **, int32_t) = nullptr;
  bool (*isReady)() = nullptr;
  void (*addFrame)(uint8_t **) = nullptr;
  void (*close)() = nullptr;
  bool (*frameSize)(int32_t *, int32_t *) = nullptr;
  void (*addPicture)(const uint8_t *, int32_t) = nullptr;
};

std::mutex gLoadMutex;
PixencCalls gCalls;
bool gLoaded = false;

template <typename Fn>
void resolve(void *library, const char *name, Fn &fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  if (!fn) throw std::runtime_error(std::string("the encoder library has no ") + name);
}

// Opened once and kept for the process; a failed attempt is tried again on the next call.
const PixencCalls &pixenc() {
  std::lock_guard lock(gLoadMutex);
  if (gLoaded) return gCalls;
  void *library = dlopen(PLEXWRIGHT_PIXENC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *why = dlerror();
    throw std::runtime_error(std::string("cannot load the encoder library: ") + (why ? why : PLEXWRIGHT_PIXENC_LIBRARY));
  }
  PixencCalls calls;
  try {
    resolve(library, "MPGStreamCreate", calls.create);
    resolve(library, "ConvertTgaBufferToYuv", calls.convert);
    resolve(library, "MPGStreamIsReady", calls.isReady);
    resolve(library, "MPGStreamAddFrame", calls.addFrame);
    resolve(library, "MPGStreamClose", calls.close);
    resolve(library, "MPGStreamFrameSize", calls.frameSize);
    resolve(library, "MPGStreamAddPicture", calls.addPicture);
  } catch (...) {
    dlclose(library);
    throw;
  }
  gCalls = calls;
  gLoaded = true;
  return gCalls;
}

bool loaded() {
  std::lock_guard lock(gLoadMutex);
  return gLoaded;
}

bool create(const char *path) {
  MPG_PARMS parms{};  // both fields 0: the settings come from the file
  return pixenc().create(parms, path);
}
void convert(const uint8_t *targa, uint8_t **planes, int32_t length) { pixenc().convert(targa, planes, length); }
// Without the library loaded no stream is open: ready, and no size.
bool isReady() { return !loaded() || pixenc().isReady(); }
void addFrame(uint8_t **planes) { pixenc().addFrame(planes); }
void close() { pixenc().close(); }
bool frameSize(int32_t *width, int32_t *height) { return loaded() && pixenc().frameSize(width, height); }
void addPicture(const uint8_t *topRow, int32_t stride) { pixenc().addPicture(topRow, stride); }

}  // namespace

EncoderLibrary pixencLibrary() { return {create, convert, isReady, addFrame, close, frameSize, addPicture}; }

}  // namespace plexwright
