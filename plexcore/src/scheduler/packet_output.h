// The packet-output step: counting, blocking into large writes, the final flush.
#pragma once
#include "core/mux_types.h"

namespace plex {

// Where the next packet is assembled: straight in the output block when blocking is on, so that
// committing it copies nothing. Bytes past 188 stay zero (the padding of longer packet sizes).
inline uint8_t *packetSlot(MuxContext &ctx) {
  if (ctx.outBufPackets <= 0) return ctx.packet;
  return ctx.outBlock.data() + static_cast<size_t>(ctx.blockCount) * static_cast<size_t>(ctx.packetSize);
}
// Counts the packet and passes it on: written at once, or kept in the output block (written when full).
void outputPacketSlow(MuxContext &ctx, const uint8_t *packet, int32_t kind);
// `packet` is the one assembled at packetSlot. Most are in the block and fill no block: counting
// them is all there is to do (with blocking off, blockCount + 1 is never below OutBufPackets).
inline void outputPacket(MuxContext &ctx, const uint8_t *packet, int32_t kind) {
  if (ctx.blockCount + 1 < ctx.outBufPackets) {
    ctx.packetsWritten++;
    ctx.blockCount++;
    return;
  }
  outputPacketSlow(ctx, packet, kind);
}
void flushOutput(MuxContext &ctx);
// Puts the next banner bit into the last byte of a null packet.
void nextBannerBit(MuxContext &ctx, uint8_t *nullPacket);

}  // namespace plex
