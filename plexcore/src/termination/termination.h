// Terminated streams: choice, packet limit and end time, PCR stretch.
#pragma once
#include "core/mux_types.h"

namespace plex {

// Sets the packet limit L, the end time and the PCR stretch of the first program's PCR carrier.
// frames = N + Frames of the duration; firstCarrier may be null.
void setUpTermination(MuxContext &ctx, double frames, MuxStream *firstCarrier);

}  // namespace plex
