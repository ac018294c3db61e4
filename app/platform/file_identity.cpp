/*
 * Compares files by what stat reports, and falls back to comparing resolved names when an identity
 * is unavailable.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include <filesystem>

namespace plexwright {

std::optional<FileId> fileIdOf(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileId{status.st_dev, status.st_ino};
}

std::optional<FileId> fileIdOf(std::FILE *file) {
  struct stat status {};
  if (!file || ::fstat(::fileno(file), &status) != 0) return std::nullopt;
  return FileId{status.st_dev, status.st_ino};
}

std::string resolvedPath(const std::string &path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  // The error_code overloads keep file system errors from throwing; the result is then the less
  // resolved form at hand.
  if (error) return path;
  const auto resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : resolved.lexically_normal().string();
}

bool sameFile(const std::string &a, const std::string &b) {
  const auto idA = fileIdOf(a);
  const auto idB = fileIdOf(b);
  // One missing file is enough to fall through to the names, so an output not yet created can
  // still be compared.
  if (idA && idB) return *idA == *idB;
  return resolvedPath(a) == resolvedPath(b);
}

}  // namespace plexwright
