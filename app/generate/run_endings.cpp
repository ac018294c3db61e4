/*
 * Builds the log texts for a run's start and its partial end, and copies the encoder settings
 * file.
 */
#include "generate/run_endings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"

namespace plexwright {

std::string runStartLine(std::time_t when, const std::string &outputPath) {
  std::tm local{};
  char date[64] = "";
  // If the local time cannot be worked out, the date stays empty and the line is still written.
  if (localtime_r(&when, &local)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", &local);
  return "\r\n\r\nRun begun " + std::string(date) + " for Stream " + outputPath + "\r\n";
}

std::string failureReason(const std::string &text) {
  // Without a line break the whole text is kept. "Disk full.\r\nStopping" becomes "Disk full", and
  // partialEntry adds its own full stop.
  std::string reason = text.substr(0, text.find_first_of("\r\n"));
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

std::string partialEntry(const std::string &outputPath, const std::string &reason, bool emptyStreamRemoved,
                         const std::vector<std::string> &removedVideos) {
  std::string entry = "\r\n\r\nStream " + outputPath + " is partial: " + reason + ".\r\n";
  if (emptyStreamRemoved) entry += "Empty stream " + outputPath + " removed.\r\n";
  for (const std::string &video : removedVideos) entry += "Partly encoded video " + video + " removed.\r\n";
  return entry;
}

// The source is read completely before the target is opened, so a failed read leaves an existing
// target as it was.
std::string copySettingsFile(const std::string &from, const std::string &to) {
  std::FILE *in = std::fopen(from.c_str(), "rb");
  if (!in) return std::strerror(errno);
  std::vector<char> bytes;
  char block[16384];
  for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  const bool readFailed = std::ferror(in) != 0;
  // Saved before fclose, which may change errno.
  const int readError = errno;
  std::fclose(in);
  if (readFailed) return std::strerror(readError);
  std::FILE *out = openForWriting(to);
  if (!out) return std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  int error = written ? 0 : errno;
  // Buffered bytes may fail only at the close, so its result counts too; an earlier write error
  // keeps precedence.
  if (std::fclose(out) != 0 && written) error = errno;
  return written && error == 0 ? std::string() : std::strerror(error);
}

}  // namespace plexwright
