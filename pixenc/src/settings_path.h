// Where the encoder finds its settings file.
#pragma once
#include <string>

namespace pixenc {

// Pixenc.ini in the system root: $PLEXWRIGHT_ROOT when set and not empty, else
// $XDG_DATA_HOME/plexwright, else ~/.local/share/plexwright. The program above uses the same rule.
std::string settingsFilePath();

}  // namespace pixenc
