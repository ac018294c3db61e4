// Until a producer of this kind is linked in, a configuration that asks for it stops clearly.
#include <cstdio>

#include "es_streams.h"
#include "messages.h"

namespace plex {

__attribute__((weak)) std::unique_ptr<MuxStream> createVideoStream(MuxContext &ctx, VideoStreamRecord &rec,
                                                                   const EsCreateArgs &) {
  std::fputs("plexcore: video streams are not available in this build\n", stderr);
  fatal(&ctx, 23, static_cast<int>(rec.StreamFlags & SF_PID_MASK));
}

__attribute__((weak)) std::unique_ptr<MuxStream> createAudioStream(MuxContext &ctx, AudioStreamRecord &rec,
                                                                   const EsCreateArgs &) {
  std::fputs("plexcore: audio streams are not available in this build\n", stderr);
  fatal(&ctx, 19, static_cast<int>(rec.StreamFlags & SF_PID_MASK));
}

}  // namespace plex
