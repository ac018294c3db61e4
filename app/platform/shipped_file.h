#pragma once
// Files shipped with the program (the default encoder settings file, help pages).

#include <string>
#include <string_view>
#include <vector>

namespace plexwright {

// The places searched for a shipped file, in order: the current directory, the installed data
// directory (<prefix>/share/plexwright), then the build tree's resources/ (binary, then source).
std::vector<std::string> shippedFileDirectories();

// The path of the first readable regular file called name in shippedFileDirectories(); empty
// when none has it.
std::string findShippedFile(std::string_view name);

}  // namespace plexwright
