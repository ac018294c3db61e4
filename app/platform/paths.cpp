/*
 * Splits and rebuilds paths by text alone, without touching the file system. The splitting
 * functions return views into the caller's characters, which must outlive them, while the
 * rebuilding ones return new strings.
 */
#include "platform/paths.h"

namespace plexwright {

std::string_view directoryPart(std::string_view path) {
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) {
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extensionPart(std::string_view path) {
  const std::string_view name = namePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string replaceExtension(std::string_view path, std::string_view newExtension) {
  const std::string_view name = namePart(path);
  const size_t dot = name.rfind('.');
  // Counted from the start of the whole path: for "a.b/clip.mpg" it is 12 - 8 + 4 = 8, which keeps
  // "a.b/clip"; without a dot in the name the whole path is kept.
  const size_t keep = path.size() - name.size() + (dot == std::string_view::npos ? name.size() : dot);
  std::string result(path.substr(0, keep));
  result += newExtension;
  return result;
}

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string result(directory);
  if (!result.empty() && result.back() != kPathSeparator) result.push_back(kPathSeparator);
  result += name;
  return result;
}

}  // namespace plexwright
