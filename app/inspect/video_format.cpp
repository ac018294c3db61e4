/*
 * Turns a stream's decoded size, scan, aspect and rate into a format number by a linear search of
 * a constant table. Chroma, profile and level have one accepted value each, so they are tested
 * once up front rather than stored per row. The number is the row's position plus one, so moving
 * or inserting a row renumbers formats.
 */
#include "inspect/video_format.h"

#include <array>

namespace plexwright {
namespace {

constexpr int kChroma420 = 1;
constexpr int kMainProfile = 4;
// The inspector's own numbering, not the stream's: AnalyseVideoStream turns level code 4 into 1.
// The profile above is the raw code.
constexpr int kHighLevel = 1;
constexpr int kAspect4By3 = 2;
constexpr int kAspect16By9 = 3;
constexpr int k1080Lines = -1;  // matches both 1080 and 1088

struct VideoFormatRow {
  int width;
  int height;
  int progressive;
  int aspect;
  int frameRateCode;
};

// Index = position + 1. Frame rate codes: 2 = 24, 3 = 25, 4 = 29.97, 5 = 30, 6 = 50, 7 = 59.94, 8 = 60.
constexpr std::array<VideoFormatRow, kVideoFormatCount> kVideoFormats = {{
    {1920, k1080Lines, 1, kAspect16By9, 2}, {1440, k1080Lines, 1, kAspect4By3, 2},
    {1920, k1080Lines, 0, kAspect16By9, 3}, {1920, k1080Lines, 0, kAspect16By9, 4},
    {1920, k1080Lines, 0, kAspect16By9, 5}, {1440, k1080Lines, 0, kAspect4By3, 3},
    {1440, k1080Lines, 0, kAspect4By3, 4},  {1440, k1080Lines, 0, kAspect4By3, 5},
    {1280, 720, 1, kAspect16By9, 2},        {1280, 720, 1, kAspect16By9, 4},
    {1280, 720, 1, kAspect16By9, 5},        {1280, 720, 1, kAspect16By9, 6},
    {1280, 720, 1, kAspect16By9, 7},        {1280, 720, 1, kAspect16By9, 8},
    {960, 720, 1, kAspect4By3, 2},          {960, 720, 1, kAspect4By3, 4},
    {960, 720, 1, kAspect4By3, 5},          {960, 720, 1, kAspect4By3, 6},
    {960, 720, 1, kAspect4By3, 7},          {960, 720, 1, kAspect4By3, 8},
    {720, 576, 0, kAspect16By9, 3},         {720, 576, 0, kAspect4By3, 3},
    {720, 480, 1, kAspect16By9, 7},         {720, 480, 1, kAspect4By3, 7},
    {720, 480, 0, kAspect16By9, 4},         {720, 480, 0, kAspect4By3, 4},
}};

bool heightMatches(int rowHeight, int height) {
  // 1088 is 1080 rounded up to whole 16-line macroblocks, 68 * 16.
  return rowHeight == k1080Lines ? height == 1080 || height == 1088 : height == rowHeight;
}

}  // namespace

int ClassifyFormat(const VideoInfo &info) {
  if (info.chroma != kChroma420 || info.profile != kMainProfile || info.level != kHighLevel) return 0;
  // All five fields must match: 1920x1088, progressive 0, aspect 3 and rate code 4 first match at
  // i = 3 and give 4, while 704x480 matches no row.
  for (size_t i = 0; i < kVideoFormats.size(); ++i) {
    const VideoFormatRow &row = kVideoFormats[i];
    if (row.width == info.width && heightMatches(row.height, info.height) &&
        row.progressive == info.progressive && row.aspect == info.aspect &&
        row.frameRateCode == info.frameRateCode)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace plexwright
