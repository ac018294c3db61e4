/*
 * Formats durations and bit rates as fixed-layout text. The duration is split from hours down to
 * frames, each step working on the rest left by the one before, and rounding is applied only to
 * the frames.
 */
#include "project/duration_text.h"

#include <cmath>
#include <cstdio>

namespace plexwright {
namespace {
// The 32-bit floats nearest to 1/3600 and 1/60.
constexpr float kPerHour = 0.00027777778f;
constexpr float kPerMinute = 0.016666668f;
// Beyond this many hours the conversions below would leave the range of int.
constexpr float kMaxHours = 1.0e8f;
}  // namespace

// For 3661.5 seconds at 30 frames per second the rest shrinks from 61.5 to 1.5 to 0.5, and 0.5 x
// 30 gives 15 frames: "01:01:01.15".
std::string durationText(float s, float r) {
  if (!std::isfinite(s) || !std::isfinite(r) || s < 0.0f || s * kPerHour > kMaxHours) return kNoLength;
  int hours = static_cast<int>(s * kPerHour);
  float rest = s - static_cast<float>(hours * 3600.0f);
  int minutes = static_cast<int>(rest * kPerMinute);
  rest = rest - static_cast<float>(minutes) * 60.0f;
  int seconds = static_cast<int>(rest);
  rest = rest - static_cast<float>(seconds);
  float x = rest * r;
  // Converting a float outside the range of int is undefined, so the product is checked before the
  // cast.
  if (!std::isfinite(x) || std::fabs(x) > 1.0e9f) return kNoLength;
  int frames = static_cast<int>(x);
  // Rounding up can carry through all fields: 59.99 seconds at 30 gives about 29.7 frames, which
  // becomes 30, then 0 with second 60, and finally "00:01:00.00".
  if (x - static_cast<float>(frames) >= 0.5f) {
    frames = frames + 1;
    if (static_cast<float>(frames) >= r) {
      frames = 0;
      seconds = seconds + 1;
      if (seconds == 60) {
        seconds = 0;
        minutes = minutes + 1;
        if (minutes == 60) {
          minutes = 0;
          hours = hours + 1;
        }
      }
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours, minutes, seconds, frames);
  return text;
}

std::string megabitText(int32_t bitRate) {
  char text[64];
  std::snprintf(text, sizeof text, "%1.1f Mbps", bitRate * 0.000001);
  return text;
}

std::string kilobitText(int32_t bitRate) {
  char text[64];
  std::snprintf(text, sizeof text, "%1.1f kbps", bitRate * 0.001);
  return text;
}

}  // namespace plexwright
