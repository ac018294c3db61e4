/*
 * Builds the settings path from the environment on each call, without checking that the file
 * exists: PLEXWRIGHT_ROOT wins, then XDG_DATA_HOME, then the home directory.
 */
#include "settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pixenc {
namespace {

// An unset variable and an empty one look the same to callers, so both fall through to the next
// choice.
std::string environmentValue(const char *name) {
  const char *value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string homeDirectory() {
  std::string home = environmentValue("HOME");
  if (!home.empty()) return home;
  if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::string withTrailingSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string systemRoot() {
  std::string root = environmentValue("PLEXWRIGHT_ROOT");
  // Used as the root itself, without the plexwright/ subdirectory: /opt/x gives /opt/x/Pixenc.ini.
  if (!root.empty()) return withTrailingSeparator(root);
  std::string dataHome = environmentValue("XDG_DATA_HOME");
  if (dataHome.empty()) dataHome = homeDirectory() + "/.local/share";
  return withTrailingSeparator(dataHome) + "plexwright/";
}

}  // namespace

std::string settingsFilePath() {
  return systemRoot() + "Pixenc.ini";
}

}  // namespace pixenc
