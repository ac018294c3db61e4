/*
 * Holds the table of Desired Formats and picks entries from it by image size. A format is known
 * everywhere by its position in the table, which the dialog returns, the Element's record keeps
 * and the settings writer looks up. Moving an entry therefore changes what the numbers in
 * defaultTargaFormat and in existing records mean. The beginning of each label is data too, since
 * formatsForImageSize matches on it.
 */
#include "project/targa_format.h"

namespace plexwright {

// Progressive formats set lines 24 and 40, interlaced ones line 33; line 39 is always 0.
#define PROGRESSIVE 1, 0, 0
// Each macro fills three neighbouring fields in the order progressive, topFieldFirst,
// repeatFirstField, so those members of TargaFormat must stay together in that order.
#define INTERLACED 0, 1, 0

// The text is for display and may round the rate: entry 10 says 29fps but carries 29.97, so
// calculations must use frameRate. Entry 0 writes no settings, and its rate of 1.0 only serves as
// a divisor for the duration.
const std::array<TargaFormat, kTargaFormatCount> kTargaFormats = {{
    {"Please Choose One", "Based on Input", 1.0f, false, 0, 0, 0, 0, 0, 0, 0},
    {"1080_Progressive__24fps_16x9 (Non-Kelmar)", "1080p 16:9 @ 24fps", 24.0f, true, 3, 2, PROGRESSIVE, 1,
     597},
    {"1080_Progressive__24fps_4x3   (Non-Kelmar)", "1080p 4:3 @ 24fps", 24.0f, true, 2, 2, PROGRESSIVE, 1,
     597},
    {"1080_Interlaced__25fps_16x9  ", "1080i 16:9 @ 25fps", 25.0f, true, 3, 3, INTERLACED, 1, 597},
    {"1080_Interlaced__29fps_16x9  (ATSC)", "1080i 16:9 @ 29.97fps", 29.97f, true, 3, 4, INTERLACED, 2, 597},
    {"1080_Interlaced__30fps_16x9  (ATSC)", "1080i 16:9 @ 30fps", 30.0f, true, 3, 5, INTERLACED, 2, 597},
    {"1080_Interlaced__25fps_4x3    ", "1080i 4:3 @ 25fps", 25.0f, true, 2, 3, INTERLACED, 1, 597},
    {"1080_Interlaced__29fps_4x3    (ATSC)", "1080i 4:3 @ 29.97fps", 29.97f, true, 2, 4, INTERLACED, 2, 597},
    {"1080_Interlaced__30fps_4x3    (ATSC)", "1080i 4:3 @ 30fps", 30.0f, true, 2, 5, INTERLACED, 2, 597},
    {"720_Progressive__24fps_16x9 (ATSC)", "720p 16:9 @ 24fps", 24.0f, true, 3, 2, PROGRESSIVE, 2, 597},
    {"720_Progressive__29fps_16x9 (ATSC)", "720p 16:9 @ 29fps", 29.97f, true, 3, 4, PROGRESSIVE, 2, 597},
    {"720_Progressive__30fps_16x9 (ATSC)", "720p 16:9 @ 30fps", 30.0f, true, 3, 5, PROGRESSIVE, 2, 597},
    {"720_Progressive__50fps_16x9 (ATSC)", "720p 16:9 @ 50fps", 50.0f, true, 3, 6, PROGRESSIVE, 1, 597},
    {"720_Progressive__59fps_16x9 (ATSC)", "720p 16:9 @ 59.94fps", 59.94f, true, 3, 7, PROGRESSIVE, 2, 597},
    {"720_Progressive__60fps_16x9 (ATSC)", "720p 16:9 @ 60fps", 60.0f, true, 3, 8, PROGRESSIVE, 2, 597},
    {"720_Progressive__24fps_4x3   (ATSC)", "720p 4:3 @ 24fps", 24.0f, true, 2, 2, PROGRESSIVE, 2, 597},
    {"720_Progressive__29fps_4x3   (ATSC)", "720p 4:3 @ 29fps", 29.97f, true, 2, 4, PROGRESSIVE, 2, 597},
    {"720_Progressive__30fps_4x3   (ATSC)", "720p 4:3 @ 30fps", 30.0f, true, 2, 5, PROGRESSIVE, 2, 597},
    {"720_Progressive__50fps_4x3   (ATSC)", "720p 4:3 @ 50fps", 50.0f, true, 2, 6, PROGRESSIVE, 1, 597},
    {"720_Progressive__59fps_4x3   (ATSC)", "720p 4:3 @ 59.94fps", 59.94f, true, 2, 7, PROGRESSIVE, 2, 597},
    {"720_Progressive__60fps_4x3   (ATSC)", "720p 4:3 @ 60fps", 60.0f, true, 2, 8, PROGRESSIVE, 2, 597},
    {"576_Interlaced___25fps_16x9", "576i 16:9 @ 25fps", 25.0f, true, 3, 3, INTERLACED, 1, 224},
    {"576_Interlaced___25fps_4x3    ", "576i 4:3 @ 25fps", 25.0f, true, 2, 3, INTERLACED, 1, 224},
    {"480_Progressive__59fps_16x9 (ATSC)", "480p 16:9 @ 59.94fps", 59.94f, true, 3, 7, PROGRESSIVE, 2, 224},
    {"480_Progressive__59fps_4x3   (ATSC)", "480p 4:3 @ 59.94fps", 59.94f, true, 2, 7, PROGRESSIVE, 2, 224},
    {"480_Interlaced___29fps_16x9  (ATSC)", "480i 16:9 @ 29.97fps", 29.97f, true, 3, 4, INTERLACED, 2, 224},
    {"480_Interlaced___29fps_4x3    (ATSC)", "480i 4:3 @ 29.97fps", 29.97f, true, 2, 4, INTERLACED, 2, 224},
}};

#undef PROGRESSIVE
#undef INTERLACED

// Width decides the aspect where a height has both. At 480 lines, 640 and 720 give entry 26 (480i
// 4:3), 853 and 854 give entry 25 (480i 16:9). At 720 and 1080 lines the 30 fps entries are
// chosen. An unlisted size gives 0, which leaves the choice to the user.
int defaultTargaFormat(int width, int height) {
  switch (height) {
    case 480:
      if (width == 640 || width == 720) return 26;
      if (width == 853 || width == 854) return 25;
      return 0;
    case 576:
      if (width == 720 || width == 768) return 22;
      if (width == 1024) return 21;
      return 0;
    case 720:
      if (width == 960) return 17;
      if (width == 1280) return 11;
      return 0;
    case 1080:
    case 1088:
      if (width == 1440) return 8;
      if (width == 1920) return 5;
      return 0;
    default:
      return 0;
  }
}

bool hasFrameRate(int formatIndex) {
  // The range is tested before the table is read, so any integer may be passed.
  return formatIndex > 0 && formatIndex < kTargaFormatCount &&
         kTargaFormats[static_cast<size_t>(formatIndex)].writesSettings;
}

std::vector<int> formatsForImageSize(int width, int height) {
  (void)width;  // every width of a height takes its 4:3 and 16:9 entries
  const int lines = height == 1088 ? 1080 : height;
  // The underscore makes the whole number match: a height of 10 looks for "10_" and does not hit
  // "1080_".
  const std::string prefix = std::to_string(lines) + "_";
  std::vector<int> fitting;
  std::vector<int> all;
  // Starts at 1 to leave out "Please Choose One". A height of 576 finds entries 21 and 22; 600
  // finds none and gets all of 1 to 26.
  for (int i = 1; i < kTargaFormatCount; ++i) {
    all.push_back(i);
    if (std::string(kTargaFormats[static_cast<size_t>(i)].label).rfind(prefix, 0) == 0) fitting.push_back(i);
  }
  return fitting.empty() ? all : fitting;
}

std::string formatListText(int width, int height) {
  std::string text;
  for (int index : formatsForImageSize(width, height)) {
    if (!text.empty()) text += '\n';
    // One digit takes three blanks and two digits take two, so the texts line up in a fixed-width
    // font.
    text += "  " + std::to_string(index) + (index < 10 ? "   " : "  ");
    text += kTargaFormats[static_cast<size_t>(index)].formatText;
  }
  return text;
}

// The position is what the dialog returns; addTarga adds 1 to get the frame step, so the order
// must follow the numbers.
const std::array<const char *, kPrecisionCount> kPrecisionEntries = {
    "1: Use Every Frame", "2: Use Every Other Frame", "3: Use Every Third Frame", "4: Use Every Fourth Frame",
    "5: Use Every Fifth Frame"};

}  // namespace plexwright
