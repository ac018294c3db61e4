// "plexwright-cli check": the stream checker on the command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace plexwright {

inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;
inline constexpr int kCheckUsage = 2;
inline constexpr int kCheckUnreadable = 3;

// Parses the arguments after "check", checks each stream, prints the tables on `out` and writes the
// files asked for. Returns one of the statuses above.
int runCheck(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

extern const char *const kCheckUsageText;

// After a Generate Transport run: checks the stream, writes NAME-check.html and NAME-check.txt beside
// it, shows the table on `notes`, and when a check fails says so there and in the run log.
void checkWrittenStream(const std::string &stream, const std::string &logPath, std::ostream &notes);

}  // namespace plexwright
