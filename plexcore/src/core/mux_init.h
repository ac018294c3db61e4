#pragma once
#include "core/mux_types.h"

namespace plex {
// Validates the configuration and builds every stream; raises the numbered fatals (MuxFatalError).
MuxContext *createContext(MuxConfig &cfg);
}  // namespace plex
