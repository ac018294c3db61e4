// Parsing of a video elementary stream in the input ring: acquisition, parse-ahead with picture
// registration, and the picture durations that drive the decoding times.
#pragma once
#include <cstdint>

#include "video_state.h"

namespace plex::video {

// Frame period in 27 MHz ticks and frame rate of a frame_rate_code; false for invalid codes.
bool frameRateFromCode(int code, double &period, double &rate);

// 9/8 of the largest vbv_buffer_size allowed for a profile and level (bytes), or 0 when the pair
// does not grow the ring.
int32_t ringSizeForProfileLevel(int profile, int level);

struct DurationInputs {
  bool lowDelay = false;
  bool progressiveSequence = false;
  uint8_t type = 0;
  uint8_t structure = kFramePicture;
  bool repeatFirstField = false;
  bool topFieldFirst = false;
  AnchorFlags anchor;
};
// Time from this picture's decoding to the next one's, in ticks.
double pictureDuration(const DurationInputs &in, double framePeriod);

struct Acquisition {
  bool acquired = false;
  SequenceValues seq;
  uint8_t firstType = 0;
  uint16_t firstVbvDelay = 0;
  bool sawB = false;
};
// Scans the buffered bytes from the read position (without consuming them) for the first sequence
// header and picture. Fatal 59 for a bad frame rate code; fatal 23 when nothing is found.
Acquisition acquireVideo(VideoState &st);

// Parses from the scan position towards the write position until 63 units are pending, registering
// pictures. `now` is the current time when known (the terminated stream's cut runs only then).
void parseAhead(VideoState &st, const ClockTime *now);
// Bytes in the ring that parseAhead has not seen: new input, or what it left when it paused. Without
// them parseAhead has nothing to do, so the packet loop asks this first.
inline bool hasUnscannedBytes(const VideoState &st) {
  return st.scanOffset != st.readOffset + static_cast<StreamOffset>(ringBuffered(st.ring()));
}

// Once the input has ended and everything is parsed: the last unit's size, and the presentation
// time of a last anchor picture that no later anchor will fix.
void finishParsedInput(VideoState &st);

}  // namespace plex::video
