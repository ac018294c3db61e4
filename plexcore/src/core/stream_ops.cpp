/*
 * Builds the adaptation field of packets and sets up stream timing, flags and smoothing buffers.
 * The PCR and discontinuity helpers edit a packet whose header is already written and return the
 * bytes they added, so the caller can keep its write position. Room for the PCR value is only
 * reserved here; the loop fills it in.
 */
#include "core/stream_ops.h"

#include <cstring>

namespace plex {

const uint8_t kNullPacket[kMaxPacketSize] = {0x47, 0x1F, 0xFF, 0x10};

// At 1504000 bit/s a packet lasts 27000 ticks, or 1 ms. The current deadline stays; advanceStream
// applies the new interval.
void setStreamRate(MuxStream &s, double rate) {
  s.rate = rate;
  s.packetInterval = clockFromTicks(kPacketBitsTicks / rate);
}

void initStreamTiming(MuxStream &s, const MuxContext &ctx, double delay90k) {
  setStreamRate(s, s.rate);
  s.ready = clockFromTicks(delay90k * 300.0 + ctx.startTimeTicks + 1.0);
  s.deadline = clockAdd(s.ready, s.packetInterval);
}

int addPcrField(MuxStream &s, const ClockTime &t, uint8_t *packet) {
  // Skips missed PCR times: with period 40, nextPcr 100 and t 190 it stops at 180, less than a
  // period behind.
  s.nextPcr = clockAdd(s.nextPcr, s.pcrPeriod);
  while (clockLessEqual(clockAdd(s.nextPcr, s.pcrPeriod), t)) s.nextPcr = clockAdd(s.nextPcr, s.pcrPeriod);
  s.pcrInPacket = true;
  packet[3] |= 0x20;
  packet[4] = 7;
  packet[5] = s.pcrDiscontinuity ? 0x90 : 0x10;
  s.pcrDiscontinuity = false;
  return 8;
}

int forcePcr(MuxStream &s, const ClockTime &time, uint8_t *packet) {
  if (!s.carriesPcr) {
    if (hasAdaptationField(packet)) return 0;
    packet[3] |= 0x20;
    packet[4] = 1;
    packet[5] = 0;
    return 2;
  }
  int result = 8;
  if (hasAdaptationField(packet)) {
    // The old field already takes 1 + length of the 8 bytes, so length 1 leaves 6 to add.
    result = 7 - packet[4];
    if (packet[4] > 0 && (packet[5] & 0x80)) s.pcrDiscontinuity = true;
  }
  // Makes the PCR due now, so insertPcr cannot decline.
  s.nextPcr = time;
  insertPcr(s, time, packet, true);
  return result;
}

int addDiscontinuityFlag(MuxStream &s, uint8_t *packet) {
  s.discontinuityPending = false;
  if (!hasAdaptationField(packet)) {
    packet[3] |= 0x20;
    packet[4] = 1;
    packet[5] = 0x80;
    return 2;
  }
  packet[5] |= 0x80;
  return 0;
}

int stuffPacket(uint8_t *packet, int used, int n) {
  if (n <= 0) return used;
  if (!hasAdaptationField(packet)) {
    // With used 100 and n 88, the 96 payload bytes move from 4 to 92, the length becomes 87 and
    // 188 is returned.
    if (used > 4) std::memmove(packet + 4 + n, packet + 4, static_cast<size_t>(used - 4));
    packet[3] |= 0x20;
    packet[4] = static_cast<uint8_t>(n - 1);
    if (n > 1) {
      packet[5] = 0x00;
      std::memset(packet + 6, 0xFF, static_cast<size_t>(n - 2));
    }
  } else {
    int afEnd = 5 + packet[4];
    if (used > afEnd) std::memmove(packet + afEnd + n, packet + afEnd, static_cast<size_t>(used - afEnd));
    std::memset(packet + afEnd, 0xFF, static_cast<size_t>(n));
    packet[4] = static_cast<uint8_t>(packet[4] + n);
  }
  // Length 183 fills the packet, leaving no payload to announce.
  if (packet[4] > 182) packet[3] &= static_cast<uint8_t>(~0x10);
  return used + n;
}

void makeAdaptationOnly(uint8_t *packet) {
  packet[1] &= static_cast<uint8_t>(~0x40);
  packet[3] = static_cast<uint8_t>((packet[3] & 0x0F) | 0x20);
  int keep = 6;  // header, length, flags
  // A field of length 0 has no flags byte, so byte 5 is cleared before its PCR bit is tested.
  if (packet[4] == 0) packet[5] = 0;
  if (packet[5] & 0x10) keep = 12;  // the PCR the loop fills in
  packet[4] = 183;
  std::memset(packet + keep, 0xFF, static_cast<size_t>(kTsPacketSize - keep));
}

void takeEsStreamFlags(MuxStream &s, uint32_t flags) {
  s.pid = static_cast<uint16_t>(flags & SF_PID_MASK);
  s.sendWhenReady = flags & SF_SEND_WHEN_READY;
  s.transportPriority = flags & SF_TRANSPORT_PRIORITY;
  s.discontinuityPending = flags & SF_DISCONTINUITY;
  s.pesPriority = flags & SF_PES_PRIORITY;
  s.dataAlignment = flags & SF_DATA_ALIGNMENT;
  s.copyright = flags & SF_COPYRIGHT;
  s.originalOrCopy = flags & SF_ORIGINAL_OR_COPY;
  s.randomAccess = flags & SF_RANDOM_ACCESS;
  s.spliceMode = static_cast<uint8_t>((flags & SF_SPLICE_MODE_MASK) >> SF_SPLICE_MODE_SHIFT);
}

SmoothingBuffer *makeSmoothingBuffer(MuxContext &ctx, int32_t rate, int32_t size, int32_t tag) {
  if (rate == 0 || size == 0) return nullptr;
  auto b = std::make_unique<SmoothingBuffer>();
  b->size = size;
  b->leakRate = rate;
  b->tag = tag;
  b->lastUpdate = clockFromTicks(ctx.startTimeTicks);
  ctx.buffers.push_back(std::move(b));
  // The vector holds pointers, so this address survives its growth.
  return ctx.buffers.back().get();
}

}  // namespace plex
