/*
 * Turns the text of dialog fields into numbers and picks the message to show when a field fails.
 * The parse functions trim blanks and share one digit parser, returning nothing on bad or too
 * large input; the check functions build on them, so there an empty result means the field is good
 * and a text means it failed.
 */
#include "project/field_checks.h"

#include <cctype>
#include <limits>

namespace plexwright {
namespace {

std::string trimmed(const std::string &text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Digits only, at least one; the value if it fits below `limit`.
std::optional<uint64_t> parseDigits(const std::string &digits, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // The limit itself is allowed. Testing after each digit also keeps the 64-bit value from
    // wrapping, however long the text is, since the callers' limits fit in 32 bits.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::string integerBetweenText(int64_t low, int64_t high) {
  return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

std::optional<int32_t> parseInteger(const std::string &text) {
  std::string t = trimmed(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.erase(0, 1);
  }
  // The negative side reaches one further: "-2147483648" is taken, while "2147483648" is refused.
  const uint64_t limit =
      negative ? uint64_t{1} << 31 : static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  auto value = parseDigits(t, limit);
  if (!value) return std::nullopt;
  // Negating in 64 bits matters for 2147483648, whose positive form has no int32_t.
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(*value) : static_cast<int64_t>(*value));
}

std::optional<uint32_t> parseUnsigned(const std::string &text) {
  auto value = parseDigits(trimmed(text), std::numeric_limits<uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<std::string> checkIntegerRange(const std::string &text, int32_t low, int32_t high) {
  auto value = parseInteger(text);
  if (!value) return std::string(kEnterInteger);
  if (*value < low || *value > high) return integerBetweenText(low, high);
  return std::nullopt;
}

std::optional<std::string> checkPositiveInteger(const std::string &text) {
  if (!parseUnsigned(text)) return std::string(kEnterPositiveInteger);
  return std::nullopt;
}

std::optional<std::string> checkTargaPid(const std::string &text) {
  if (auto message = checkPositiveInteger(text)) return message;
  // The check above has already parsed this text, so the optional holds a value here.
  const uint32_t pid = *parseUnsigned(text);
  if (pid < static_cast<uint32_t>(kMinTargaPid) || pid > static_cast<uint32_t>(kMaxTargaPid))
    return integerBetweenText(kMinTargaPid, kMaxTargaPid);
  return std::nullopt;
}

// Stops at the first failing field, so one message is returned even when several fields are bad.
std::optional<std::string> checkTargaInfo(const TargaInfoFields &fields) {
  if (auto message = checkTargaPid(fields.pid)) return message;
  if (auto message = checkIntegerRange(fields.frameCount, kMinTargaFrames, kMaxTargaFrames)) return message;
  return checkIntegerRange(fields.bitRate, kMinTargaBitRate, kMaxTargaBitRate);
}

std::optional<std::string> checkAudioFrameRate(const std::string &text) {
  return checkIntegerRange(text, kMinAudioFrameRate, kMaxAudioFrameRate);
}

}  // namespace plexwright
