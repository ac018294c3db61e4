// Data streams: ready-made transport packets from the host, inserted at a fixed rate.
#include <cstring>

#include "core/es_streams.h"
#include "core/input_ring.h"
#include "core/stream_ops.h"
#include "messages/messages.h"
#include "scheduler/continuity_map.h"
#include "scheduler/pcr_streams.h"

namespace plex {
namespace {

constexpr int32_t kDataRingSize = 10 * kTsPacketSize;

// Refills until the ring holds a whole packet; only a refill that appends nothing ends the input, so
// a host that delivers a pipe or socket a little at a time loses nothing.
bool fillPacket(RingStorage &ring) {
  InputRing &r = ring.ring;
  while (ringBuffered(r) < kTsPacketSize) {
    const int32_t before = ringBuffered(r);
    ringRefill(ring);
    if (ringBuffered(r) <= before) return false;
  }
  return true;
}

uint16_t packetPid(const uint8_t *p) {
  return static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
}

class DataProducer : public StreamProducer {
 public:
  RingStorage ring;
  bool renumber = false;
  ContinuityMap cc;
  int lastCounterOnPid = -1;  // last counter sent on the stream's own PID (it may carry the PCR)

  void produce(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx) override {
    restoreOwnTiming(s);
    if (pcrDue(s, now)) {
      // The data packets pass unchanged; the PCR gets a packet of its own on the PCR PID.
      writePcrOnlyPacket(s, now, packet, pcrCounter(s.pid), false);
      schedulePcrSlot(s);
      return;
    }
    InputRing &r = ring.ring;
    if (!fillPacket(ring)) {
      s.finished = s.exhausted = true;
      copyNullPacket(packet);
      return;
    }
    ringTake(r, packet, kTsPacketSize);
    // Only an input that stays short after a refill has really been delivered.
    if (!fillPacket(ring)) s.finished = true;
    const uint16_t pid = packetPid(packet);
    if (renumber) {
      bool payload = packet[3] & 0x10;
      uint8_t counter = cc.next(pid, packet[3] & 0x0F, payload);
      packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | counter);
    }
    if (packet[0] != 0x47) fatal(&ctx, 10, kNoPid);
    if (pid == s.pid) lastCounterOnPid = packet[3] & 0x0F;
    advanceStream(s);
    if (s.pcrSlots) schedulePcrSlot(s);
  }

 private:
  // A packet without payload repeats its PID's last counter. Before the first data packet of the PID,
  // the counter that packet will follow is taken from the ring when it is there.
  uint8_t pcrCounter(uint16_t pid) {
    int counter = lastCounterOnPid;
    if (counter < 0) counter = (nextBufferedCounter(pid) - 1) & 0x0F;
    if (renumber) return cc.next(pid, static_cast<uint8_t>(counter), false);
    lastCounterOnPid = counter;
    return static_cast<uint8_t>(counter);
  }

  // The counter of the next buffered packet with a payload on `pid`, or 1 when there is none.
  int nextBufferedCounter(uint16_t pid) const {
    const InputRing &r = ring.ring;
    uint8_t header[4];
    for (int32_t offset = 0; offset + kTsPacketSize <= ringBuffered(r); offset += kTsPacketSize) {
      for (int i = 0; i < 4; ++i) header[i] = ringByteAt(r, offset + i);
      if (header[0] == 0x47 && packetPid(header) == pid && (header[3] & 0x10)) return header[3] & 0x0F;
    }
    return 1;
  }
};

}  // namespace

std::unique_ptr<MuxStream> createDataStream(MuxContext &ctx, const DataStreamRecord &rec, int programIndex) {
  if (!(rec.Rate > 0)) fatal(&ctx, 4, kNoPid);
  auto s = std::make_unique<MuxStream>();
  auto producer = std::make_unique<DataProducer>();
  s->kind = kKindData;
  s->pid = static_cast<uint16_t>(rec.StreamFlags & SF_PID_MASK);
  s->programIndex = programIndex;
  s->rate = rec.Rate;
  s->sendWhenReady = rec.StreamFlags & SF_SEND_WHEN_READY;
  s->esBuffer = makeSmoothingBuffer(ctx, rec.SmoothingRate, rec.SmoothingSize, -1);
  ringCreate(producer->ring, kDataRingSize, rec.InputHandle);
  producer->renumber = rec.StreamFlags & SF_RENUMBER_CC;
  ringRefill(producer->ring);
  initStreamTiming(*s, ctx, static_cast<double>(rec.StreamDelay) + ctx.transportDelay);
  s->producer = std::move(producer);
  return s;
}

}  // namespace plex
