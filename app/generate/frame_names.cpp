#include "generate/frame_names.h"

namespace plexwright {

namespace {
// More digits than this stay in the prefix, so the number never overflows.
constexpr size_t kMaxDigits = 18;
}  // namespace

FrameNumbering splitFramePath(const std::string &path, const std::string &searchExtension) {
  // Only the file name counts: a folder such as clips.tga.d holds no frame number.
  const size_t slash = path.rfind('/');
  size_t end = path.find(searchExtension, slash == std::string::npos ? 0 : slash + 1);
  if (end == std::string::npos) end = path.size();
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
