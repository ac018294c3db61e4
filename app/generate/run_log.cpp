#include "generate/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/regular_file.h"

namespace plexwright {
namespace {

void trimLineFeeds(std::string &text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
}

// "<kind><code><tag><header>", then the message and the extra text, each with its line feeds at the
// end trimmed and "\r\n" added. The trim acts on all built so far, so an empty part eats the line feed
// before it.
std::string muxEntry(const char *kind, int32_t code, const char *tag, const char *header, const char *message,
                     const char *extra) {
  std::string entry = kind;
  entry += std::to_string(code);
  entry += tag;
  entry += header ? header : "";
  for (const char *part : {static_cast<const char *>(nullptr), message, extra}) {
    if (part) entry += part;
    trimLineFeeds(entry);
    entry += "\r\n";
  }
  return entry;
}

}  // namespace

std::string RunLog::path() const {
  return settings_.outputDirectory + settings_.logFileName;
}

void RunLog::Write(const std::string &text, bool showBox, bool always) {
  if (showBox) ui_.tell(text);
  if (!verbose_ && !always) return;
  append(text);
}

void RunLog::lose(const char *what, int error) {
  // Told once: a log that cannot take one entry takes none of the rest either, and a box for each
  // would stop the run at every step.
  if (!lossReason_.empty()) return;
  lossReason_ = std::string(what) + std::strerror(error);
  ui_.tell(lossReason_);
}

bool RunLog::append(const std::string &text) {
  std::FILE *file = openForWriting(path(), true);
  if (!file) {
    lose(kLogOpenFailed, errno);
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int error = written ? 0 : errno;
  // A full disk often shows only when the buffered entry is flushed at the close.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) lose(kLogWriteFailed, error);
  return written;
}

std::string muxErrorEntry(int32_t code, const char *header, const char *message, const char *extra) {
  return muxEntry("Mux Error:", code, " \r", header, message, extra);
}

std::string muxWarningEntry(int32_t code, const char *header, const char *message, const char *extra) {
  return muxEntry("Mux Warning:", code, code == kMinorWarningCode ? "(minor warning) \r" : "", header,
                  message, extra);
}

}  // namespace plexwright
