/*
 * Works out one base directory from the environment, tries to create it and hands it out as text
 * to which a bare file name can be appended. Nothing is cached, so each call reads the environment
 * and attempts the creation again.
 */
#include "platform/system_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace plexwright {
namespace {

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

}  // namespace

std::string systemRoot() {
  std::string root = environmentValue("PLEXWRIGHT_ROOT");
  if (root.empty()) {
    std::string dataHome = environmentValue("XDG_DATA_HOME");
    if (dataHome.empty()) dataHome = homeDirectory() + "/.local/share";
    // XDG_DATA_HOME may come with or without a final slash: /data and /data/ both give
    // /data/plexwright.
    root = withTrailingSeparator(dataHome) + "plexwright";
  }
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  return withTrailingSeparator(root);
}

std::string systemRootFile(std::string_view name) {
  return systemRoot() + std::string(name);
}

}  // namespace plexwright
