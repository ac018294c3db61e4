// Texts of the wizard's Length and Bitrate columns.
#pragma once

#include <cstdint>
#include <string>

namespace plexwright {

// "HH:MM:SS.FF" for a duration in seconds at a frame rate, both 32-bit floats, the fraction of a
// second rounded to frames. A duration that is negative, not finite or too large gives kNoLength.
std::string durationText(float seconds, float frameRate);

inline constexpr const char *kNoLength = "--:--:--";

// "%1.1f Mbps" of bitRate x 0.000001, and "%1.1f kbps" of bitRate x 0.001.
std::string megabitText(int32_t bitRate);
std::string kilobitText(int32_t bitRate);

}  // namespace plexwright
