// The encoder's settings file, held in memory as bytes. Values are written by overwriting the start of
// their numbered line; the rest of each line stays as it was. Lines end with CR LF; a file without
// a single CR LF is taken to end its lines with LF alone (as an editor on this system writes it), and
// keeps that ending when it is written back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace plexwright {

// Line numbers the Targa path writes.
inline constexpr int kLineFrameCount = 7;
inline constexpr int kLineWidth = 14;
inline constexpr int kLineHeight = 15;
inline constexpr int kLineAspect = 16;
inline constexpr int kLineFrameRateCode = 17;
inline constexpr int kLineBitRate = 18;
inline constexpr int kLineVbvBufferSize = 19;
inline constexpr int kLineProgressiveSequence = 24;
inline constexpr int kLineVideoFormat = 26;
inline constexpr int kLineTopFieldFirst = 33;
inline constexpr int kLineRepeatFirstField = 39;
inline constexpr int kLineProgressiveFrame = 40;
inline constexpr int kLineSwitch1 = 76;
inline constexpr int kLineSwitch2 = 77;

inline constexpr const char *kSettingsReadFailed = "Couldn't open Encoder Ini file for reading: ";

bool isWritableSettingsLine(int line);

class EncoderSettingsFile {
 public:
  explicit EncoderSettingsFile(std::string path) : path_(std::move(path)) {}

  const std::string &path() const { return path_; }
  const std::vector<uint8_t> &bytes() const { return bytes_; }

  // Reads the whole file, replacing what was held. On failure shows the read message and then the
  // system's error text, and returns false.
  bool LoadSettings(Ui &ui);

  // Overwrites the start of `line` with `text`, growing the bytes where the text runs past their
  // end. Lines that do not exist or are not writable are left alone.
  void ReplaceLineStart(int line, const std::string &text);

  // Writes `value` at the start of `line` followed by a blank that ends it, where the line's text
  // has room for the blank. A line shorter than the value grows to hold it and keeps its CR LF, so
  // the lines after it keep their numbers. Lines that do not exist or are not writable are left alone.
  void ReplaceLineValue(int line, const std::string &value);

  // Writes all bytes back, clearing a read-only attribute first. While the file cannot be written
  // the user is asked to fix it and retry; Cancel gives up and returns false.
  bool SaveSettings(Ui &ui);

  // Offset of the first byte of `line`, or -1 when the file has fewer lines.
  int64_t lineStart(int line) const;
  // Offset of the line ending (CR LF, or LF) that ends the line starting at `start`, or the size for
  // the last line.
  size_t lineEnd(size_t start) const;

 private:
  // Offset of the first line ending at or after `from`, or npos.
  size_t findLineEnd(size_t from) const;

  std::string path_;
  std::vector<uint8_t> bytes_;
  bool lfEndings_ = false;  // no CR LF in the file: LF ends its lines
};

// "Couldn't open <path> file for writing.\nPlease assure it is not write protected\nand try again."
std::string settingsWriteFailedText(const std::string &path);

}  // namespace plexwright
