// The end of a terminated video stream: where it is cut, and the field-parity edit of the last anchor.
#pragma once
#include <cstdint>

#include "video_state.h"

namespace plex::video {

// Bytes the stream can still deliver before the decode queue's pictures are due, simulating the
// decoder from `now` within `budget` bytes.
int64_t earlyCutDeliverable(const VideoState &st, const ClockTime &now, int64_t budget);

// Runs at the picture_coding_type byte of every picture of a terminated stream while the current
// time is known. Returns true when the stream was cut (parsing ends).
bool cutTest(VideoState &st, const ClockTime &now, uint8_t pictureType);

// The pictures parsed at creation, before the end time was known, meet the same end-time test once
// the multiplex runs. Returns true when the stream was cut.
bool cutPendingPictures(VideoState &st);

}  // namespace plex::video
