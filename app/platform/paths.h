#pragma once
// Directory, name and extension splits of paths, with '/' as the separator.

#include <string>
#include <string_view>

namespace plexwright {

inline constexpr char kPathSeparator = '/';

// Everything up to and including the last separator; empty when the path has none.
std::string_view directoryPart(std::string_view path);

// Everything after the last separator (the whole path when it has none).
std::string_view namePart(std::string_view path);

// The text after the last dot of the name part; empty when the name has no dot. A dot in a
// folder name never counts: "x.mpg/show" has no extension.
std::string_view extensionPart(std::string_view path);

// The path with the name part's final extension (from its last dot) replaced by newExtension,
// which carries its own dot (".vbs"); appended when the name has no dot.
std::string replaceExtension(std::string_view path, std::string_view newExtension);

// directory and name joined with exactly one separator between them (none when directory is empty).
std::string joinPath(std::string_view directory, std::string_view name);

}  // namespace plexwright
