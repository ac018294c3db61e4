// Extraction off the user-interface thread: the call runs on a worker while window events (user
// input excluded) keep the extraction window's animation moving.
#pragma once

#include "project/add_context.h"

namespace plexwright {

DemuxFunction demuxWhileResponsive(DemuxFunction demux = runMp2demux);

}  // namespace plexwright
