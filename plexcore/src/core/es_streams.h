// Creation points of the elementary-stream producers, called by mux_init in configuration order.
// Each returns a stream ready for the list (timing, flags, rate, producer set); mux_init appends it,
// then checks it against its program's PCRPID.
#pragma once
#include <memory>

#include "core/mux_types.h"

namespace plex {

struct EsCreateArgs {
  int programIndex = 0;        // position of the program, 0 = first
  int indexInProgram = 0;      // position of the stream among its program's streams of the same kind
  bool terminated = false;     // this stream is cut at the end time
  double *alignmentOffset = nullptr;  // the program alignment offset x (ticks); video index 0 sets it
};

std::unique_ptr<MuxStream> createVideoStream(MuxContext &ctx, VideoStreamRecord &rec, const EsCreateArgs &args);
std::unique_ptr<MuxStream> createAudioStream(MuxContext &ctx, AudioStreamRecord &rec, const EsCreateArgs &args);
std::unique_ptr<MuxStream> createDataStream(MuxContext &ctx, const DataStreamRecord &rec, int programIndex);

// Terminated mode: rounds a terminated stream's first DTS or PTS (ticks, before StartTime) up to whole
// frame periods starting at PrerollFrames; fatal 45 past 61 periods.
double roundTerminatedStart(MuxContext &ctx, double startTicks);

}  // namespace plex
