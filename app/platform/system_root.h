#pragma once
// The system root: the directory that stands for the drive root of the original design (settings
// fallback, encoder settings file, fallback output files).

#include <string>
#include <string_view>

namespace plexwright {

// $PLEXWRIGHT_ROOT when set and not empty, else $XDG_DATA_HOME/plexwright, else
// ~/.local/share/plexwright. The directory is created when missing; the text ends with '/'.
// A directory that cannot be created is still returned: the file operations that use it report
// the failure where it matters.
std::string systemRoot();

// systemRoot() followed by name, e.g. systemRootFile("Pixenc.ini").
std::string systemRootFile(std::string_view name);

}  // namespace plexwright
