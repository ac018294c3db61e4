/*
 * Puts program clock references into the multiplex, on streams that already use the program's PCR
 * PID or on an added stream that carries nothing else. Setup marks the carriers and adds the cost
 * of the PCRs to their rates. Carriers with pcrSlots set then alternate between two timings:
 * schedulePcrSlot shows the next PCR time when it comes first, and restoreOwnTiming brings the
 * saved times back.
 */
#include "scheduler/pcr_streams.h"

#include <cmath>
#include <cstring>

#include "core/stream_ops.h"

namespace plex {
namespace {

class PcrOnlyProducer : public StreamProducer {
 public:
  void produce(MuxStream &s, const ClockTime &, uint8_t *packet, MuxContext &) override {
    packet[0] = 0x47;
    packet[1] = static_cast<uint8_t>((s.transportPriority ? 0x20 : 0) | (s.pid >> 8));
    packet[2] = static_cast<uint8_t>(s.pid & 0xFF);
    packet[3] = 0x20;
    // The length byte sits at offset 4, so 5 + 183 = 188 and the adaptation field fills the
    // packet.
    packet[4] = 183;
    // 0x10 is the PCR flag; 0x80 adds the discontinuity indicator, for the first packet after the
    // flag was set.
    packet[5] = s.pcrDiscontinuity ? 0x90 : 0x10;
    s.pcrDiscontinuity = false;
    std::memset(packet + 6, 0xFF, kTsPacketSize - 6);
    // This stream has no end of its own, so it must not keep selectStream from reporting that all
    // streams are finished. It still gets slots, because selection skips exhausted streams, not
    // finished ones.
    s.finished = true;
    // Tells the loop to stamp the PCR over bytes 6 to 11, which the fill above left at 0xFF.
    s.pcrInPacket = true;
    advanceStream(s);
  }
};

}  // namespace

int32_t effectivePcrInterval(int32_t configured) {
  return configured > 0 ? configured : 40;
}

namespace {

// Bits per second the PCRs add to a carrier: an adaptation field in packets it sends anyway, or a
// whole packet per interval for carriers that take PCR slots of their own.
double pcrOverhead(const MuxStream &s, int32_t intervalMs) {
  // A whole packet is 188 x 8 = 1504 bits and an adaptation field with a PCR 8 x 8 = 64. At 40 ms
  // that makes 37600 or 1600 bits per second.
  return s.pcrSlots ? 1504000.0 / intervalMs : std::trunc(64000.0 / intervalMs);
}

bool isPcrOnly(const MuxStream &s) { return dynamic_cast<const PcrOnlyProducer *>(s.producer.get()) != nullptr; }

void setPcrInterval(MuxStream &s, int32_t intervalMs) {
  s.pcrIntervalMs = intervalMs;
  s.pcrPeriod = clockFromTicks(intervalMs * 27000.0);
}

// A PSI or data stream changes neither its own pace nor its packets for the PCR.
void addPcrOverhead(MuxStream &s, double bits) {
  if (s.pcrSlots)
    s.rate += bits;
  else
    setStreamRate(s, s.rate + bits);
}

void markCarried(ProgramPcr &program) {
  program.carried = true;
  if (program.pidWord) *program.pidWord |= PROG_PCR_CARRIED;
}

}  // namespace

void makePcrCarrier(MuxStream &s, ProgramPcr &program, const MuxContext &ctx) {
  if (s.carriesPcr) {
    if (program.intervalMs < s.pcrIntervalMs) {
      if (isPcrOnly(s)) {
        setStreamRate(s, 1504000.0 / program.intervalMs);  // one packet per interval
        s.deadline = clockAdd(s.ready, s.packetInterval);
      } else {
        // Charges just the difference, and needs the old interval, so it must run before
        // setPcrInterval. Going from 40 to 20 ms without slots of its own adds 3200 - 1600 = 1600
        // bits per second.
        addPcrOverhead(s, pcrOverhead(s, program.intervalMs) - pcrOverhead(s, s.pcrIntervalMs));
      }
      setPcrInterval(s, program.intervalMs);
    }
    s.pcrOnPesStart = s.pcrOnPesStart || program.onPesStart;
    // The first program's buffer stays when several programs share this carrier.
    if (!s.programBuffer) s.programBuffer = program.buffer;
    markCarried(program);
    return;
  }
  s.carriesPcr = true;
  s.pcrDiscontinuity = true;
  // Must be set before the overhead is added: pcrOverhead and addPcrOverhead both choose their
  // case by it.
  s.pcrSlots = s.isPsi || s.kind == kKindData;
  setPcrInterval(s, program.intervalMs);
  s.nextPcr = clockFromTicks(ctx.startTimeTicks);
  s.pcrOnPesStart = program.onPesStart;
  addPcrOverhead(s, pcrOverhead(s, program.intervalMs));
  if (!s.programBuffer) s.programBuffer = program.buffer;
  if (s.pcrSlots) schedulePcrSlot(s);
  markCarried(program);
}

MuxStream *assignPcrCarriers(MuxContext &ctx, ProgramPcr &program) {
  MuxStream *first = nullptr;
  for (auto &s : ctx.streams) {
    if (s->pid != program.pcrPid) continue;
    makePcrCarrier(*s, program, ctx);
    if (!first) first = s.get();
  }
  return first;
}

MuxStream *appendPcrOnlyStream(MuxContext &ctx, ProgramPcr &program, int programIndex) {
  auto s = std::make_unique<MuxStream>();
  s->pid = program.pcrPid;
  s->programIndex = programIndex;
  s->rate = 1504000.0 / program.intervalMs;
  s->sendWhenReady = true;
  s->carriesPcr = true;
  s->pcrDiscontinuity = true;
  s->pcrIntervalMs = program.intervalMs;
  s->pcrPeriod = clockFromTicks(program.intervalMs * 27000.0);
  s->nextPcr = clockFromTicks(ctx.startTimeTicks);
  s->programBuffer = program.buffer;
  initStreamTiming(*s, ctx, 0);
  s->producer = std::make_unique<PcrOnlyProducer>();
  markCarried(program);
  // The list holds the stream through a unique_ptr, so the returned pointer stays good when the
  // list grows.
  ctx.streams.push_back(std::move(s));
  return ctx.streams.back().get();
}

void schedulePcrSlot(MuxStream &s) {
  if (!s.carriesPcr) return;
  // While a slot is pending, s.deadline holds a PCR time, so the stream's own deadline has to come
  // from the saved copy.
  const ClockTime ownDeadline = s.pcrSlotPending ? s.ownDeadline : s.deadline;
  if (!clockLess(s.nextPcr, ownDeadline)) return;
  if (!s.pcrSlotPending) {
    // Saved once per pending slot; saving again would overwrite the stream's own times with the
    // PCR's.
    s.ownReady = s.ready;
    s.ownDeadline = s.deadline;
    s.pcrSlotPending = true;
  }
  // The scheduler picks by deadline: the PCR time must be the deadline it sees.
  if (clockLess(s.nextPcr, s.ownReady)) s.ready = s.nextPcr;
  s.deadline = s.nextPcr;
}

void restoreOwnTiming(MuxStream &s) {
  if (!s.pcrSlotPending) return;
  s.ready = s.ownReady;
  s.deadline = s.ownDeadline;
  s.pcrSlotPending = false;
}

bool pcrDue(const MuxStream &s, const ClockTime &now) {
  return s.carriesPcr && !clockLess(now, s.nextPcr);
}

void writePcrOnlyPacket(MuxStream &s, const ClockTime &now, uint8_t *packet, uint8_t continuityCounter,
                        bool priority) {
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>((priority ? 0x20 : 0) | (s.pid >> 8));
  packet[2] = static_cast<uint8_t>(s.pid & 0xFF);
  packet[3] = 0;
  insertPcr(s, now, packet, true);
  packet[3] = static_cast<uint8_t>(0x20 | (continuityCounter & 0x0F));
  packet[4] = 183;
  // Stuffing starts after the length byte, the flags and the six PCR bytes at 6 to 11.
  std::memset(packet + 12, 0xFF, kTsPacketSize - 12);
}

}  // namespace plex
