// PAT and PMT streams: validation, sections, repetition, the PSI producer.
#pragma once
#include <memory>
#include <vector>

#include "core/mux_types.h"

namespace plex {

// Builds the PAT stream and one stream per distinct PMT PID, in list order (PAT first).
// programBuffers holds each program's smoothing buffer (or null) in program order.
std::vector<std::unique_ptr<MuxStream>> buildPsiStreams(MuxContext &ctx, const MuxConfig &cfg,
                                                        const std::vector<SmoothingBuffer *> &programBuffers);

}  // namespace plex
