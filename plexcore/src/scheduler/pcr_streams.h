// PCR carriers and PCR-only streams.
#pragma once
#include "core/mux_types.h"

namespace plex {

struct ProgramPcr {
  uint16_t pcrPid = 0;
  int32_t intervalMs = 100;
  bool onPesStart = false;
  SmoothingBuffer *buffer = nullptr;
  bool carried = false;
  uint32_t *pidWord = nullptr;  // the record's PID word, for the PCRCarried write-back
};

// The PCR interval used for a program: a non-positive value would make the PCR period zero.
int32_t effectivePcrInterval(int32_t configured);
// Makes a stream its program's PCR carrier.
void makePcrCarrier(MuxStream &s, ProgramPcr &program, const MuxContext &ctx);
// Every stream with the program's PCRPID becomes a carrier; returns the first in list order, or null.
MuxStream *assignPcrCarriers(MuxContext &ctx, ProgramPcr &program);
// Appends the stream that carries only the PCR of a program nobody carries, and returns it.
MuxStream *appendPcrOnlyStream(MuxContext &ctx, ProgramPcr &program, int programIndex);

}  // namespace plex
