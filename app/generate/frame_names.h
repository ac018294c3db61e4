// The file names of a numbered Targa sequence: the first file's name split into prefix, number and
// width, and the name of any later number.
#pragma once

#include <cstdint>
#include <string>

namespace plexwright {

struct FrameNumbering {
  std::string prefix;  // everything before the number
  size_t width = 0;    // how many digits the first number was written with
  int64_t number = 0;  // 0 when the name has no number
};

// Splits at the last occurrence of searchExtension (".tga" or ".TGA") in the file name; a name
// without it is split at its end.
FrameNumbering splitFramePath(const std::string &path, const std::string &searchExtension);

// prefix, the number padded with zeros to the width (never cut), ".", extension.
std::string frameFileName(const FrameNumbering &numbering, int64_t number, const std::string &extension);

// ".tga" when the Element's extension is exactly "tga", else ".TGA".
std::string searchExtension(const std::string &fileExtension);

}  // namespace plexwright
