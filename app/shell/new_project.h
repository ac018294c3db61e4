// New Project's check that the chosen output directory takes new files.
#pragma once

#include <string>

namespace plexwright {

inline constexpr const char *kDirectoryNotWriteable =
    "This directory is not writeable, please choose a different directory";
inline constexpr const char *kNewProjectFilter = "Transport Streams (*.mpg)|*.mpg||";

// Creates "test.txt" in the directory of `outputPath` and deletes it again. A test.txt that is
// already there is opened for writing without truncation and left in place with its contents.
bool directoryIsWritable(const std::string &outputPath);

}  // namespace plexwright
