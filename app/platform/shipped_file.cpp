/*
 * Resolves a file name against a fixed list of directories and returns the first usable path. The
 * list is rebuilt on each search, so a changed working directory takes effect at once.
 */
#include "platform/shipped_file.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace plexwright {

std::vector<std::string> shippedFileDirectories() {
  std::vector<std::string> directories;
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  directories.push_back(error ? std::string(".") : current.string());
  directories.emplace_back(PLEXWRIGHT_INSTALL_DATA_DIR);
  directories.emplace_back(PLEXWRIGHT_BUILD_RESOURCES_DIR);
  directories.emplace_back(PLEXWRIGHT_SOURCE_RESOURCES_DIR);
  return directories;
}

std::string findShippedFile(std::string_view name) {
  if (name.empty()) return {};
  for (const std::string &directory : shippedFileDirectories()) {
    const std::string candidate = joinPath(directory, name);
    std::error_code error;
    // The error_code overload turns a missing or unreachable directory into a plain miss instead
    // of an exception, so the search moves on.
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), R_OK) == 0)
      return candidate;
  }
  return {};
}

}  // namespace plexwright
