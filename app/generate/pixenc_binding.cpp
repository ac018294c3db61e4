#include "generate/encoder_library.h"
#include "pixenc.h"

namespace plexwright {
namespace {

bool create(const char *path) {
  MPG_PARMS parms{};  // both fields 0: the settings come from the file
  return MPGStreamCreate(parms, path);
}

}  // namespace

EncoderLibrary pixencLibrary() {
  return {create,         ConvertTgaBufferToYuv, MPGStreamIsReady, MPGStreamAddFrame,
          MPGStreamClose, MPGStreamFrameSize};
}

}  // namespace plexwright
