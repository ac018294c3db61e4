// The lines of the encoder settings file that describe one Targa Element: its frame count, its
// Desired Format, its image size and its bit rate. The Targa Add writes them when the dialog closes;
// a run writes each Element's own values again before that Element is encoded, so an Element never
// takes the values of a later Add.
#pragma once

#include <cstdint>

#include "project/encoder_settings_file.h"
#include "project/project_tree.h"

namespace plexwright {

// Line 7 (the frame count), the format's lines (none for "Please Choose One") and lines 76 and 77.
void writeTargaChoice(EncoderSettingsFile &settings, int32_t frameCount, int formatIndex);

// Lines 14 and 15 (the image size) and line 18 (the bit rate).
void writeTargaSize(EncoderSettingsFile &settings, int width, int height, int32_t bitRate);

// Everything above from the Element's record.
void writeTargaElement(EncoderSettingsFile &settings, const ElementRecord &element);

}  // namespace plexwright
