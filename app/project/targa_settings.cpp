/*
 * Puts a Targa Element's values into the loaded encoder settings, line by line. writeTargaElement
 * covers the same lines as an accepted Add, but from the stored record. Nothing here calls
 * SaveSettings; the caller does that once all its changes are in.
 */
#include "project/targa_settings.h"

#include <cstdio>
#include <string>

#include "project/targa_format.h"

namespace plexwright {
namespace {

// Pads with zeros on the left: 30 at width 7 becomes "0000030". A longer number is not cut to the
// width.
std::string zeroPadded(int32_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// Call it only for an entry with writesSettings; entry 0 holds zeros that would replace the values
// already in these lines.
void writeFormatLines(EncoderSettingsFile &settings, const TargaFormat &format) {
  settings.ReplaceLineStart(kLineProgressiveSequence, std::to_string(format.progressive));
  settings.ReplaceLineStart(kLineProgressiveFrame, std::to_string(format.progressive));
  settings.ReplaceLineStart(kLineRepeatFirstField, std::to_string(format.repeatFirstField));
  settings.ReplaceLineStart(kLineTopFieldFirst, std::to_string(format.topFieldFirst));
  settings.ReplaceLineStart(kLineAspect, std::to_string(format.aspect));
  settings.ReplaceLineStart(kLineFrameRateCode, std::to_string(format.frameRateCode));
  settings.ReplaceLineStart(kLineVideoFormat, std::to_string(format.videoFormat));
  settings.ReplaceLineStart(kLineVbvBufferSize, std::to_string(format.vbvBufferSize));
}

}  // namespace

void writeTargaChoice(EncoderSettingsFile &settings, int32_t frameCount, int formatIndex) {
  // The blank ends the number even where a longer earlier count left digits behind.
  settings.ReplaceLineValue(kLineFrameCount, zeroPadded(frameCount, 7));
  // An index outside the table, or entry 0, leaves the format lines as they were, while the frame
  // count and the two switch lines are still written.
  if (formatIndex >= 0 && formatIndex < kTargaFormatCount) {
    const TargaFormat &format = kTargaFormats[static_cast<size_t>(formatIndex)];
    if (format.writesSettings) writeFormatLines(settings, format);
  }
  settings.ReplaceLineStart(kLineSwitch1, "0     ");
  settings.ReplaceLineStart(kLineSwitch2, "0     ");
}

void writeTargaSize(EncoderSettingsFile &settings, int width, int height, int32_t bitRate) {
  settings.ReplaceLineValue(kLineWidth, std::to_string(width));
  settings.ReplaceLineValue(kLineHeight, std::to_string(height));
  settings.ReplaceLineStart(kLineBitRate, std::to_string(bitRate));
}

void writeTargaElement(EncoderSettingsFile &settings, const ElementRecord &element) {
  // Relies on the record holding the index and size that addTarga stored, not on what the settings
  // held before.
  writeTargaChoice(settings, element.frameCount, element.formatIndex);
  writeTargaSize(settings, element.imageWidth, element.imageHeight, element.bitRate);
}

}  // namespace plexwright
