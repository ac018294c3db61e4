// Data streams: ready-made transport packets from the host, inserted at a fixed rate.
#include <cstring>

#include "scheduler/continuity_map.h"
#include "core/es_streams.h"
#include "core/input_ring.h"
#include "messages/messages.h"
#include "core/stream_ops.h"

namespace plex {
namespace {

constexpr int32_t kDataRingSize = 10 * kTsPacketSize;

class DataProducer : public StreamProducer {
 public:
  RingStorage ring;
  bool renumber = false;
  ContinuityMap cc;

  void produce(MuxStream &s, const ClockTime &, uint8_t *packet, MuxContext &ctx) override {
    InputRing &r = ring.ring;
    if (ringBuffered(r) < kTsPacketSize) {
      ringRefill(ring);
      if (ringBuffered(r) < kTsPacketSize) {
        s.finished = s.exhausted = true;
        copyNullPacket(packet);
        return;
      }
    }
    ringTake(r, packet, kTsPacketSize);
    // A ring the host keeps one byte short of full holds less than a packet after every ninth one;
    // only an input that stays short after a refill has really been delivered.
    if (ringBuffered(r) < kTsPacketSize) {
      ringRefill(ring);
      if (ringBuffered(r) < kTsPacketSize) s.finished = true;
    }
    if (renumber) {
      uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
      bool payload = packet[3] & 0x10;
      uint8_t counter = cc.next(pid, packet[3] & 0x0F, payload);
      packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | counter);
    }
    if (packet[0] != 0x47) fatal(&ctx, 10, kNoPid);
    advanceStream(s);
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
