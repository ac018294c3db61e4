// The packet-output step: counting, blocking into large writes, the final flush.
#pragma once
#include "mux_types.h"

namespace plex {

void outputPacket(MuxContext &ctx, const uint8_t *packet, int32_t kind);
void flushOutput(MuxContext &ctx);
// Puts the next banner bit into the last byte of a null packet.
void nextBannerBit(MuxContext &ctx, uint8_t *nullPacket);

}  // namespace plex
