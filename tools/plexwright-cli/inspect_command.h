// "plexwright-cli inspect": lists files the way the New Program Wizard's Add lists them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace plexwright {

inline constexpr int32_t kDefaultAudioFrameRate = 30;

// Adds each file in turn to one element list, as repeated Adds of one wizard session do (so PIDs
// count on from file to file), printing each new row as tab-separated File Name, Type, Length,
// PID, Format and Bitrate, and every message shown. Gives the exit status: 0 when every file gave a
// row, 1 otherwise.
int runInspect(const std::vector<std::string> &files, int32_t audioFrameRate, std::ostream &out,
               std::ostream &notes);

}  // namespace plexwright
