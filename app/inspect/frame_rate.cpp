// Frames per second of a video stream's frame_rate_code.

#include "inspect/element_info.h"
#include "platform/ui.h"

namespace plexwright {
namespace {

constexpr float kDefaultFrameRate = 30.0f;

}  // namespace

// Codes 1, 4 and 7 return rounded forms of 24000/1001, 30000/1001 and 60000/1001, so times
// computed over many frames drift slightly.
float VideoInfo::FrameRateFps(Ui &ui) const {
  switch (frameRateCode) {
    case 1:
      return 23.976f;
    case 2:
      return 24.0f;
    case 3:
      return 25.0f;
    case 4:
      return 29.97f;
    case 5:
      return 30.0f;
    case 6:
      return 50.0f;
    case 7:
      return 59.94f;
    case 8:
      return 60.0f;
    default:
      // Shown again on every call, as the result is not kept.
      ui.showMessage("Frame Rate in stream is non-standard.  Defaulting to 30fps", MessageButtons::Ok);
      return kDefaultFrameRate;
  }
}

}  // namespace plexwright
