#include "generate/frame_names.h"

namespace plexwright {

namespace {
// More digits than this stay in the prefix, so the number never overflows.
constexpr size_t kMaxDigits = 18;
}  // namespace

FrameNumbering splitFramePath(const std::string &path, const std::string &searchExtension) {
  // Only the file name counts, and in it the extension the names are built with: a folder such as
  // clips.tga.d, or a name such as shot.tga.001.tga, holds no frame number before its ".tga".
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t end = path.rfind(searchExtension);
  if (end == std::string::npos || end < nameStart) end = path.size();
  size_t start = end;
  while (start > 0 && end - start < kMaxDigits && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
  FrameNumbering numbering;
  numbering.prefix = path.substr(0, start);
  numbering.width = end - start;
  for (size_t i = start; i < end; ++i) numbering.number = numbering.number * 10 + (path[i] - '0');
  return numbering;
}

std::string frameFileName(const FrameNumbering &numbering, int64_t number, const std::string &extension) {
  std::string digits = std::to_string(number);
  std::string name = numbering.prefix;
  if (numbering.width > digits.size()) name.append(numbering.width - digits.size(), '0');
  name += digits;
  name += '.';
  name += extension;
  return name;
}

std::string searchExtension(const std::string &fileExtension) {
  return fileExtension == "tga" ? ".tga" : ".TGA";
}

}  // namespace plexwright
