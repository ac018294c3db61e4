// The C entry points.
#include <cstdint>

#include "pixenc.h"

static_assert(sizeof(MPG_PARMS) == 8, "MPG_PARMS is 8 bytes");

bool MPGStreamCreate(MPG_PARMS, const char *) {
  throw PixencError("pixenc: not built yet");
}

void ConvertTgaBufferToYuv(const uint8_t *, uint8_t **, int32_t) {
  throw PixencError("pixenc: not built yet");
}

bool MPGStreamIsReady() {
  return true;
}

void MPGStreamAddFrame(uint8_t **) {
  throw PixencError("pixenc: not built yet");
}

void MPGStreamClose() {
  throw PixencError("pixenc: not built yet");
}

bool MPGStreamFrameSize(int32_t *, int32_t *) {
  return false;
}
