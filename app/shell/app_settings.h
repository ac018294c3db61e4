// Where the output transport stream goes, remembered across runs in the settings file. The file's
// first line is the output path; everything after it is kept as it was.
#pragma once

#include <string>

#include "platform/ui.h"

namespace plexwright {

struct AppSettings {
  std::string fileBytes;  // the whole settings file as read
  std::string outputFileName = "vid00001.mpg";
  std::string logFileName = "Plexwright.log";
  std::string outputDirectory;  // ends with '/', or empty
  std::string settingsFileName = "Plexwright.ini";
  std::string settingsDirectory;  // ends with '/'

  std::string outputPath() const { return outputDirectory + outputFileName; }
  std::string settingsPath() const { return settingsDirectory + settingsFileName; }
};

inline constexpr const char *kSettingsWriteFailed = "Couldn't open Ini settings file for writing:";

// Reads the settings file from `currentDirectory`, else from `rootDirectory` (both ending with '/').
// When neither has it, the settings directory is the root and the defaults stay. Reports nothing.
void ReadSettingsFile(AppSettings &settings, const std::string &currentDirectory,
                      const std::string &rootDirectory);

// The first line of the settings file's text.
std::string firstSettingsLine(const std::string &bytes);
// The bytes with their first line replaced (a file without bytes gets a single line).
std::string withFirstLine(const std::string &bytes, const std::string &line);

// Writes the output path as the first line. On failure two message boxes: the fixed text, then the
// system's description of the error. Returns whether the file was written.
bool WriteSettingsFile(AppSettings &settings, Ui &ui);

}  // namespace plexwright
