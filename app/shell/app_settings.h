// Where the output transport stream goes, remembered across runs in the settings file. The file's
// first line is the output path; everything after it is kept as it was.
#pragma once

#include <string>

#include "generate/app_settings.h"
#include "platform/ui.h"

namespace plexwright {

// The settings together with the settings file's bytes as read, so that a rewrite keeps every
// line after the first.
struct StoredSettings : AppSettings {
  std::string fileBytes;

  std::string outputPath() const { return outputDirectory + outputFileName; }
  std::string settingsPath() const { return settingsDirectory + settingsFileName; }
};

inline constexpr const char *kSettingsWriteFailed = "Couldn't open Ini settings file for writing:";

// Reads the settings file from `currentDirectory`, else from `rootDirectory` (both ending with '/').
// When neither has it, the settings directory is the root and the defaults stay. Reports nothing.
void ReadSettingsFile(StoredSettings &settings, const std::string &currentDirectory,
                      const std::string &rootDirectory);

// The first line of the settings file's text.
std::string firstSettingsLine(const std::string &bytes);
// The bytes with their first line replaced (a file without bytes gets a single line).
std::string withFirstLine(const std::string &bytes, const std::string &line);

// Writes the output path as the first line. On failure two message boxes: the fixed text, then the
// system's description of the error. Returns whether the file was written.
bool WriteSettingsFile(StoredSettings &settings, Ui &ui);

}  // namespace plexwright
