#include "scheduler/scheduler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/callbacks.h"
#include "core/stream_ops.h"
#include "messages/messages.h"
#include "scheduler/packet_output.h"

namespace plex {

bool smoothingBlocked(SmoothingBuffer &b, const ClockTime &now, double transportRate) {
  // The whole difference, not the 32-bit short one: a stream may first send minutes after its start.
  ClockTime span = clockSub(now, b.lastUpdate);
  double elapsed = clockBaseHigh(span) > 1 ? 0.0 : clockToTicks(span);
  auto drained = static_cast<int64_t>(static_cast<double>(b.leakRate) * elapsed / 216000000.0);
  int64_t fullness = static_cast<int64_t>(b.fullness) - drained;
  if (fullness <= 0 || b.leakRate <= 0) {
    b.fullness = 0;
    b.lastUpdate = now;
  } else if (drained > 0) {
    // Only the time the whole drained bytes took is used up: at a leak below one byte per packet slot,
    // dropping the fraction on every update would never drain the buffer, and its stream would wait
    // for ever.
    b.fullness = static_cast<int32_t>(fullness);
    b.lastUpdate = clockAdd(b.lastUpdate, clockFromTicks(drained * 216000000.0 / b.leakRate));
  }
  if (b.leakRate >= transportRate) return false;
  // A buffer too small for one packet would hold its stream back for ever, and a multiplex waiting
  // for that stream would never end: an empty buffer always takes the next packet.
  if (b.fullness == 0) return false;
  return b.size <= b.fullness + 188.0 * (transportRate - b.leakRate) / transportRate;
}

namespace {

// True when a smoothing buffer keeps the stream from sending in this slot.
bool gateBySmoothingBuffers(MuxContext &ctx, MuxStream &s) {
  SmoothingBuffer *buffers[2] = {s.esBuffer, s.programBuffer};
  bool blocked = false;
  for (SmoothingBuffer *b : buffers)
    if (b && smoothingBlocked(*b, ctx.now, ctx.transportRate)) blocked = true;
  if (blocked) {
    s.deadline = clockAdd(ctx.now, clockFromTicks(1));
    advanceStream(s);
    return true;
  }
  for (SmoothingBuffer *b : buffers)
    if (b) b->fullness += kTsPacketSize;
  return false;
}

void stampPcr(const MuxContext &ctx, const MuxStream &s, uint8_t *packet) {
  ClockTime pcr = ctx.now;
  if (s.pcrCorrectionOn) {
    double c = (ctx.packetsWritten + 1.0) * s.pcrCorrection;
    pcr =
        c >= 0 ? clockAdd(ctx.now, clockFromTicks(c)) : clockSub(ctx.now, clockFromTicks(-c));
  }
  clockWritePcr(pcr, packet + 6);
}

}  // namespace

LoopResult runLoop(MuxContext &ctx) {
  if (!ctx.started) {
    ctx.packetTime = clockFromTicks(kPacketBitsTicks / ctx.transportRate);
    ctx.now = clockFromTicks(ctx.startTimeTicks);
    for (auto &s : ctx.streams) s->smoothed = s->esBuffer || s->programBuffer;
    ctx.started = true;
  }
  for (;;) {
    if (ctx.passesPerCall > 0) {
      if (ctx.passesThisCall >= ctx.passesPerCall) {
        ctx.passesThisCall = 0;
        return LoopResult::kPassLimit;
      }
      ++ctx.passesThisCall;
    }
    // Below both the packet limit and the next progress count there is nothing to test.
    if (ctx.packetsWritten >= ctx.nextCountCheck) {
      if (ctx.packetLimit > 0 && ctx.packetsWritten >= ctx.packetLimit) {
        for (auto &s : ctx.streams)
          if (s->terminated && !s->finished) warning(&ctx, 15, kNoPid, s->pid);
        return LoopResult::kEnded;
      }
      // Every pass at a multiple of 5000 packets tells the host (again when the pass wrote none);
      // the count grows by at most one a pass, so one past the multiple moves it on. The host's
      // count is 32 bits; past that it stays at the largest value.
      if (ctx.packetsWritten > ctx.nextProgress) {
        ctx.nextProgress += 5000;
      } else if (ctx.packetsWritten == ctx.nextProgress &&
                 callProgress(ctx.progressHandle,
                              static_cast<int32_t>(std::min<int64_t>(ctx.packetsWritten, INT32_MAX))) != 0) {
        return LoopResult::kEnded;
      }
      ctx.nextCountCheck = ctx.packetLimit > 0 ? std::min(ctx.nextProgress, ctx.packetLimit) : ctx.nextProgress;
    }

    bool allFinished = false;
    MuxStream *best = selectStream(ctx, allFinished);
    if (allFinished && !ctx.terminate) return LoopResult::kEnded;
    if (best && (best->holdUntilStart | best->smoothed)) {
      if (best->holdUntilStart) {
        if (clockLess(ctx.now, best->startTime)) {
          advanceStream(*best);
          best = nullptr;
        } else {
          best->holdUntilStart = false;
        }
      }
      if (best && best->smoothed && gateBySmoothingBuffers(ctx, *best)) continue;
    }

    uint8_t *packet = packetSlot(ctx);
    if (best) {
      best->pcrInPacket = false;
      best->producer->produce(*best, ctx.now, packet, ctx);
      if (best->pcrInPacket) stampPcr(ctx, *best, packet);
      if (isNullPacket(packet)) continue;
      outputPacket(ctx, packet, PLEX_WRITE_DATA);
    } else {
      copyNullPacket(packet);
      if (ctx.nullPacketBanner) nextBannerBit(ctx, packet);
      outputPacket(ctx, packet, PLEX_WRITE_NULL_PACKET);
    }
    const ClockTime before = ctx.now;
    ctx.now = clockAdd(ctx.now, ctx.packetTime);
    if (ctx.now.units < before.units) std::fputs("system clock wrapped\n", stdout);
  }
}

}  // namespace plex
