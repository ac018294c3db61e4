// Field checks of the dialogs, free of any toolkit: each returns the platform's standard message for
// a failing field, or nothing when the field is good. The Qt dialogs and the tests use the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plexwright {

inline constexpr const char *kEnterInteger = "Please enter an integer.";
inline constexpr const char *kEnterPositiveInteger = "Please enter a positive integer.";

// "Please enter an integer between %1 and %2." with the bounds filled in.
std::string integerBetweenText(int64_t low, int64_t high);

// A signed 32-bit integer (blanks around it allowed).
std::optional<int32_t> parseInteger(const std::string &text);
// An unsigned 32-bit integer: digits only, blanks around them allowed.
std::optional<uint32_t> parseUnsigned(const std::string &text);

// A signed integer within [low, high].
std::optional<std::string> checkIntegerRange(const std::string &text, int32_t low, int32_t high);
// An unsigned integer without range.
std::optional<std::string> checkPositiveInteger(const std::string &text);

// "Targa Information": the edits in their order of checking.
struct TargaInfoFields {
  std::string pid;
  std::string frameCount;
  std::string bitRate;
};
// The PIDs an Element may take in the output: below 16 and 8191 the stream keeps for itself.
inline constexpr int32_t kMinTargaPid = 16;
inline constexpr int32_t kMaxTargaPid = 8190;
inline constexpr int32_t kMinTargaFrames = 30;
inline constexpr int32_t kMaxTargaFrames = 2000000000;
inline constexpr int32_t kMinTargaBitRate = 10000000;
inline constexpr int32_t kMaxTargaBitRate = 50000000;
// The PID: a positive integer first ("Please enter a positive integer."), then within 16 to 8190.
std::optional<std::string> checkTargaPid(const std::string &text);
std::optional<std::string> checkTargaInfo(const TargaInfoFields &fields);

// "Audio frame Rate": an integer from 1 to 65535.
inline constexpr int32_t kMinAudioFrameRate = 1;
inline constexpr int32_t kMaxAudioFrameRate = 65535;
std::optional<std::string> checkAudioFrameRate(const std::string &text);

}  // namespace plexwright
