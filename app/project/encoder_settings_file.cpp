/*
 * Edits selected lines of a settings file in memory and writes the whole file back. LoadSettings
 * reads the raw bytes and detects the line ending, which the line search then relies on, so it
 * must run before any replacement. Lines are found by number, counted from 0, so edits must keep
 * the number of lines unchanged. Replacements change only the buffer; SaveSettings puts it on
 * disk.
 */
#include "project/encoder_settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plexwright {
namespace {

constexpr size_t kMaxSystemText = 1024;

std::string systemErrorText(int error) {
  std::string text = std::strerror(error);
  if (text.size() > kMaxSystemText) text.resize(kMaxSystemText);
  return text;
}

// Adds the owner's write permission and keeps the other mode bits. A file that cannot be examined
// is left alone, and the open that follows decides.
void clearReadOnly(const std::string &path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return;
  if ((status.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), status.st_mode | S_IWUSR);
}

bool writeAll(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts too. It stands first in
  // the expression so that the file is closed even after a short write.
  ok = (std::fclose(file) == 0) && ok;
  return ok;
}

}  // namespace

bool isWritableSettingsLine(int line) {
  switch (line) {
    case kLineFrameCount:
    case kLineWidth:
    case kLineHeight:
    case kLineAspect:
    case kLineFrameRateCode:
    case kLineBitRate:
    case kLineVbvBufferSize:
    case kLineProgressiveSequence:
    case kLineVideoFormat:
    case kLineTopFieldFirst:
    case kLineRepeatFirstField:
    case kLineProgressiveFrame:
    case kLineSwitch1:
    case kLineSwitch2:
      return true;
    default:
      return false;
  }
}

std::string settingsWriteFailedText(const std::string &path) {
  return "Couldn't open " + path +
         " file for writing.\nPlease assure it is not write protected\nand try again.";
}

bool EncoderSettingsFile::LoadSettings(Ui &ui) {
  bytes_.clear();
  std::FILE *file = std::fopen(path_.c_str(), "rb");
  int error = errno;
  if (file) {
    // A directory opens on some systems but cannot be read.
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes_.insert(bytes_.end(), buffer, buffer + got);
    bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    error = errno;
    std::fclose(file);
    static constexpr uint8_t kCrLf[] = {'\r', '\n'};
    // One CR LF anywhere makes the whole file count as CR LF; a lone LF is then ordinary text.
    lfEndings_ = std::search(bytes_.begin(), bytes_.end(), kCrLf, kCrLf + 2) == bytes_.end();
    if (!failed) return true;
    bytes_.clear();
  }
  ui.tell(kSettingsReadFailed);
  ui.tell(systemErrorText(error));
  return false;
}

size_t EncoderSettingsFile::findLineEnd(size_t from) const {
  for (size_t i = from; i < bytes_.size(); ++i) {
    if (lfEndings_ ? bytes_[i] == '\n' : bytes_[i] == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n')
      return i;
  }
  return std::string::npos;
}

int64_t EncoderSettingsFile::lineStart(int line) const {
  if (line < 0) return -1;
  if (line == 0) return 0;
  const size_t endingLength = lfEndings_ ? 1 : 2;
  size_t at = 0;
  for (int found = 0; found < line; ++found) {
    const size_t end = findLineEnd(at);
    if (end == std::string::npos) return -1;
    at = end + endingLength;
  }
  // A line exists only if something follows its predecessor's end.
  return at < bytes_.size() ? static_cast<int64_t>(at) : -1;
}

void EncoderSettingsFile::ReplaceLineStart(int line, const std::string &text) {
  if (!isWritableSettingsLine(line)) return;
  int64_t start = lineStart(line);
  if (start < 0) return;
  size_t at = static_cast<size_t>(start);
  // Text running past the end of the buffer makes it grow, so the copy stays in bounds.
  if (at + text.size() > bytes_.size()) bytes_.resize(at + text.size());
  std::memcpy(bytes_.data() + at, text.data(), text.size());
}

size_t EncoderSettingsFile::lineEnd(size_t start) const {
  const size_t end = findLineEnd(start);
  return end == std::string::npos ? bytes_.size() : end;
}

void EncoderSettingsFile::ReplaceLineValue(int line, const std::string &value) {
  if (!isWritableSettingsLine(line)) return;
  const int64_t found = lineStart(line);
  if (found < 0) return;
  const size_t start = static_cast<size_t>(found);
  const size_t length = lineEnd(start) - start;
  // A longer line is overwritten in place, with a space to end the value: "720" over "1920 x"
  // gives "720  x". A line no longer than the value is replaced whole, so "720" becomes "1920" and
  // the ending moves along.
  if (length > value.size()) {
    ReplaceLineStart(line, value + " ");
    return;
  }
  // Overwriting past the line's text would eat its line ending and renumber every later line.
  const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(start);
  bytes_.erase(at, at + static_cast<std::ptrdiff_t>(length));
  bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(start), value.begin(), value.end());
}

bool EncoderSettingsFile::SaveSettings(Ui &ui) {
  for (;;) {
    // Repeated on each attempt, as the file's mode may have changed while the message was open.
    // The buffer is untouched by a failed write, so a retry writes everything again.
    clearReadOnly(path_);
    if (writeAll(path_, bytes_)) return true;
    if (ui.showMessage(settingsWriteFailedText(path_), MessageButtons::RetryCancel) != MessageAnswer::Retry)
      return false;
  }
}

}  // namespace plexwright
