/*
 * Packets leave in one write each, or gathered in ctx.outBlock, which goes out when full or,
 * partly filled, through flushOutput. The inline outputPacket keeps those that leave room in the
 * block, so only block-filling and unblocked packets arrive here from it. A refused write unwinds
 * through fatal instead of returning.
 */
#include "scheduler/packet_output.h"

#include <cstring>

#include "core/callbacks.h"
#include "messages/messages.h"

namespace plex {
namespace {

void *writeHandleOf(MuxContext &ctx) {
  return ctx.writeHandle ? ctx.writeHandle : &ctx;
}

// Null packets carry, bit by bit in their last byte, a marker followed by the library's identification.
const uint8_t kBannerMarker[] = {0xFF, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xFF};
const char *const kBannerTexts[] = {"plexcore", "Plexwright transport stream tools", "version 0.1",
                                    "Copyright (c) Plexwright developers"};
// Index 0 is the marker and text n is kBannerTexts[n - 1], so four texts give 5.
constexpr uint32_t kBannerCount = 1 + sizeof(kBannerTexts) / sizeof(kBannerTexts[0]);

const uint8_t *bannerBytes(uint32_t text, uint32_t &length) {
  if (text == 0) {
    length = sizeof(kBannerMarker);
    return kBannerMarker;
  }
  const char *t = kBannerTexts[text - 1];
  length = static_cast<uint32_t>(std::strlen(t)) + 1;  // with its terminating zero
  return reinterpret_cast<const uint8_t *>(t);
}

// A failed write ends the multiplex as a failure; nothing more is written after it.
void writeOrFail(MuxContext &ctx, const uint8_t *bytes, int32_t count, int32_t kind, bool singleNull) {
  if (!callWrite(writeHandleOf(ctx), bytes, count, kind)) fatal(&ctx, singleNull ? 2 : 3, kNoPid);
}

}  // namespace

void outputPacketSlow(MuxContext &ctx, const uint8_t *packet, int32_t kind) {
  ctx.packetsWritten++;
  const int32_t size = ctx.packetSize;
  if (ctx.outBufPackets <= 0) {
    writeOrFail(ctx, packet, size, kind, kind == PLEX_WRITE_NULL_PACKET);
    return;
  }
  uint8_t *slot = packetSlot(ctx);
  if (slot != packet) std::memcpy(slot, packet, static_cast<size_t>(size));
  if (++ctx.blockCount == ctx.outBufPackets) {
    // Cleared before the write because fatal unwinds from it: a count left standing would let a
    // later flush send the failed block again.
    ctx.blockCount = 0;
    writeOrFail(ctx, ctx.outBlock.data(), size * ctx.outBufPackets, kind, false);
  }
}

void flushOutput(MuxContext &ctx) {
  if (ctx.blockCount > 0) {
    const int32_t count = ctx.blockCount;
    ctx.blockCount = 0;
    writeOrFail(ctx, ctx.outBlock.data(), ctx.packetSize * count, 3, false);
  }
}

void nextBannerBit(MuxContext &ctx, uint8_t *nullPacket) {
  uint32_t length = 0;
  const uint8_t *bytes = bannerBytes(ctx.bannerText, length);
  // Bits go out highest first, one per null packet: 0x02 takes eight of them, as 0,0,0,0,0,0,1,0.
  nullPacket[kTsPacketSize - 1] = (bytes[ctx.bannerChar] >> ctx.bannerBit) & 1;
  if (--ctx.bannerBit < 0) {
    ctx.bannerBit = 7;
    if (++ctx.bannerChar >= length) {
      ctx.bannerChar = 0;
      // After the last text the sequence starts over at the marker: (4 + 1) % 5 = 0.
      ctx.bannerText = (ctx.bannerText + 1) % kBannerCount;
    }
  }
}

}  // namespace plex
