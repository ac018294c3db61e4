// libpixenc, opened on the first call that needs it: loading it loads libavcodec and its many
// libraries, which the program's other work (inspection, checks, extraction) never uses.
#include <dlfcn.h>

#include <mutex>
#include <vector>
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

// The folders the loader searches for the program itself (its RUNPATH, LD_LIBRARY_PATH, the system's).
std::vector<std::string> programSearchPath() {
  std::vector<std::string> folders;
  void *self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return folders;
  std::vector<unsigned char> storage(size.dls_size);
  auto *info = reinterpret_cast<Dl_serinfo *>(storage.data());
  info->dls_size = size.dls_size;
  info->dls_cnt = size.dls_cnt;
  if (dlinfo(self, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i)
    if (info->dls_serpath[i].dls_name) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

// By its name on the program's own library path. A sanitizer's dlopen searches as its runtime
// would, not as the program: the program's folders are then tried one by one.
void *openLibrary(std::string &why) {
  if (void *library = dlopen(PLEXWRIGHT_PIXENC_LIBRARY, RTLD_NOW | RTLD_LOCAL)) return library;
  const char *first = dlerror();
  why = first ? first : PLEXWRIGHT_PIXENC_LIBRARY;
  for (const std::string &folder : programSearchPath())
    if (void *library = dlopen((folder + "/" PLEXWRIGHT_PIXENC_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL))
      return library;
  return nullptr;
}

// Opened once and kept for the process; a failed attempt is tried again on the next call.
const PixencCalls &pixenc() {
  std::lock_guard lock(gLoadMutex);
  if (gLoaded) return gCalls;
  std::string why;
  void *library = openLibrary(why);
  if (!library) throw std::runtime_error("cannot load the encoder library: " + why);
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
