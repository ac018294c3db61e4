// The Desired Format list of the Targa dialog: what each entry is called, how the wizard lists it,
// its frame rate, and the encoder settings it writes.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace plexwright {

struct TargaFormat {
  const char *label;       // entry of the list, trailing blanks included
  const char *formatText;  // the Format column
  float frameRate;
  bool writesSettings;   // false only for "Please Choose One"
  int aspect;            // line 16
  int frameRateCode;     // line 17
  int progressive;       // lines 24 and 40
  int topFieldFirst;     // line 33
  int repeatFirstField;  // line 39
  int videoFormat;       // line 26
  int vbvBufferSize;     // line 19
};

inline constexpr int kTargaFormatCount = 27;
extern const std::array<TargaFormat, kTargaFormatCount> kTargaFormats;

// The format chosen before the dialog opens, from the image size; 0 when no entry fits.
int defaultTargaFormat(int width, int height);

// Whether the entry gives the stream a frame rate: every entry but "Please Choose One".
bool hasFrameRate(int formatIndex);

// The entries whose line count is the image's height (1080 and 1088 lines take the 1080 entries);
// every entry with a frame rate when none has that height.
std::vector<int> formatsForImageSize(int width, int height);

// The formats for the image size, one a line: index, then the Format text; no newline at the end.
std::string formatListText(int width, int height);

inline constexpr int kPrecisionCount = 5;
extern const std::array<const char *, kPrecisionCount> kPrecisionEntries;

}  // namespace plexwright
