// PCR carriers and PCR-only streams.
#pragma once
#include "core/mux_types.h"

namespace plex {

struct ProgramPcr {
  uint16_t pcrPid = 0;
  int32_t intervalMs = 40;
  bool onPesStart = false;
  SmoothingBuffer *buffer = nullptr;
  bool carried = false;
  uint32_t *pidWord = nullptr;  // the record's PID word, for the PCRCarried write-back
};

// The PCR interval used for a program: a non-positive value would make the PCR period zero; 40 ms
// keeps the gaps well inside the 100 ms decoders must accept.
int32_t effectivePcrInterval(int32_t configured);
// Makes a stream its program's PCR carrier; a stream that already carries the PCR of another program
// serves this one too, at the shorter of the two intervals.
void makePcrCarrier(MuxStream &s, ProgramPcr &program, const MuxContext &ctx);
// Every stream with the program's PCRPID becomes a carrier; returns the first in list order, or null.
MuxStream *assignPcrCarriers(MuxContext &ctx, ProgramPcr &program);
// Appends the stream that carries only the PCR of a program nobody carries, and returns it.
MuxStream *appendPcrOnlyStream(MuxContext &ctx, ProgramPcr &program, int programIndex);

// PSI and data carriers: their own packets come at their own pace (or cannot hold a PCR), so they
// also take a slot at every PCR time.
// At the end of a producer call: shows the scheduler the next PCR time when it comes first.
void schedulePcrSlot(MuxStream &s);
// At the start of a producer call: puts the stream's own timing back.
void restoreOwnTiming(MuxStream &s);
bool pcrDue(const MuxStream &s, const ClockTime &now);
// An adaptation-only packet on the stream's PID with the PCR (the loop fills its value); a packet
// without payload repeats the PID's last continuity counter.
void writePcrOnlyPacket(MuxStream &s, const ClockTime &now, uint8_t *packet, uint8_t continuityCounter,
                        bool priority);

}  // namespace plex
