// The program-wide settings a Generate Transport run reads and rewrites: where the output stream goes
// and what the run log is called. Plain data; the shell reads and writes its settings file.
#pragma once

#include <string>

namespace plexwright {

struct AppSettings {
  std::string outputFileName = "vid00001.mpg";
  std::string logFileName = "Plexwright.log";
  std::string outputDirectory;  // ends with the separator, or empty
  std::string settingsFileName = "Plexwright.ini";
  std::string settingsDirectory;
};

}  // namespace plexwright
