#pragma once
// The video formats the program knows: 26 rows of size, scan, aspect and frame rate.

#include "inspect/element_info.h"

namespace plexwright {

inline constexpr int kVideoFormatCount = 26;

// The VideoFormat index 1 to 26 of the first row the parameters match, or 0. Every row asks for
// 4:2:0 chroma, Main profile and High level; a row of 1080 lines accepts 1080 and 1088.
int ClassifyFormat(const VideoInfo &info);

}  // namespace plexwright
