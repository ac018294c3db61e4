// How a run marks its start in the log and how it ends when the stream is not whole: what it
// leaves behind is cleared away and the log's last entry says what happened.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace plexwright {

// "\r\n\r\nRun begun <local date and time> for Stream <path>\r\n": every run's first entry, written
// before the stream is opened, so a run killed early still leaves its own last entry.
std::string runStartLine(std::time_t when, const std::string &outputPath);

// The first line of a failure's text, without its full stop: the reason an entry gives.
std::string failureReason(const std::string &text);

// "\r\n\r\nStream <path> is partial: <reason>.\r\n", then the leftovers removed.
std::string partialEntry(const std::string &outputPath, const std::string &reason, bool emptyStreamRemoved,
                         const std::vector<std::string> &removedVideos);

// Copies the encoder settings file, checking every write and the close; empty on success, else the
// system's error text.
std::string copySettingsFile(const std::string &from, const std::string &to);

}  // namespace plexwright
