// "plexwright-cli generate": Generate Transport without a window. The Elements come from the
// command line the way the New Program Wizard's Add makes them; the run is the program's own, on a
// terminal Ui that presses Start at once and takes Ctrl-C as Cancel.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace plexwright {

inline constexpr int kGenerateComplete = 0;
inline constexpr int kGenerateNotComplete = 1;
inline constexpr int kGenerateUsage = 2;

// Parses the arguments after "generate" and runs. Exit status 0 only when the transport stream was
// written whole; 128 + the signal after SIGINT, SIGTERM or SIGHUP.
int runGenerate(const std::vector<std::string> &arguments, std::ostream &notes);

extern const char *const kGenerateUsageText;

}  // namespace plexwright
