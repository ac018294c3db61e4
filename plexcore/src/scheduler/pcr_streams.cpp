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
    packet[4] = 183;
    packet[5] = s.pcrDiscontinuity ? 0x90 : 0x10;
    s.pcrDiscontinuity = false;
    std::memset(packet + 6, 0xFF, kTsPacketSize - 6);
    s.finished = true;
    s.pcrInPacket = true;
    advanceStream(s);
  }
};

}  // namespace

int32_t effectivePcrInterval(int32_t configured) {
  return configured > 0 ? configured : 100;
}

void makePcrCarrier(MuxStream &s, ProgramPcr &program, const MuxContext &ctx) {
  s.carriesPcr = true;
  s.pcrDiscontinuity = true;
  s.pcrIntervalMs = program.intervalMs;
  s.pcrPeriod = clockFromTicks(program.intervalMs * 27000.0);
  s.nextPcr = clockFromTicks(ctx.startTimeTicks);
  s.pcrOnPesStart = program.onPesStart;
  setStreamRate(s, s.rate + std::trunc(64000.0 / program.intervalMs));
  if (!s.programBuffer) s.programBuffer = program.buffer;
  program.carried = true;
  if (program.pidWord) *program.pidWord |= PROG_PCR_CARRIED;
}

MuxStream *assignPcrCarriers(MuxContext &ctx, ProgramPcr &program) {
  MuxStream *first = nullptr;
  for (auto &s : ctx.streams) {
    if (s->pid != program.pcrPid || s->carriesPcr) continue;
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
  program.carried = true;
  if (program.pidWord) *program.pidWord |= PROG_PCR_CARRIED;
  ctx.streams.push_back(std::move(s));
  return ctx.streams.back().get();
}

}  // namespace plex
