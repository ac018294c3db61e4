// Adding a Targa Element: header check, the "Targa Information" dialog, the encoder settings file.
#pragma once

#include <string>

#include "project/add_context.h"

namespace plexwright {

inline constexpr const char *kTargaOpenFailed = "Couldn't open source file.\n";
inline constexpr const char *kTargaRefused =
    "Targas are expected to be RGB, 32 or 24bit, UnCompressed or RLE 8bit Compressed.";

// Runs the Targa path for the chosen first file. Appends at most one row; returns true if it did.
bool addTarga(AddContext &context, const std::string &path, const std::string &name,
              const std::string &extension);

}  // namespace plexwright
