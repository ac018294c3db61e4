// The run log: a text file beside the output stream that collects the steps, failures, multiplexer
// messages and summaries of every run with that output name. Entries are appended byte for byte;
// nothing is added of our own.
#pragma once

#include <cstdint>
#include <string>

#include "generate/app_settings.h"
#include "platform/ui.h"

namespace plexwright {

inline constexpr const char *kLogOpenFailed = "Couldn't open log file: ";
inline constexpr const char *kLogWriteFailed = "Couldn't write log file: ";

class RunLog {
 public:
  // The log lies at settings.outputDirectory + settings.logFileName as they are when an entry is
  // written; verbose is read at each entry too.
  RunLog(Ui &ui, const AppSettings &settings, const bool &verbose)
      : ui_(ui), settings_(settings), verbose_(verbose) {}

  std::string path() const;

  // Shows text in a box first when showBox is set; appends it when verbose is on or always is set.
  void Write(const std::string &text, bool showBox = false, bool always = false);

  // Appends text whatever the verbose flag. When the file cannot be opened or written false is
  // returned and the entry is lost; the user is told why once per log, not for every entry after.
  bool append(const std::string &text);

  // Whether an entry of this log was lost, and the first reason ("Couldn't write log file: ...").
  bool entriesLost() const { return !lossReason_.empty(); }
  const std::string &lossReason() const { return lossReason_; }

 private:
  void lose(const char *what, int error);

  Ui &ui_;
  const AppSettings &settings_;
  const bool &verbose_;
  std::string lossReason_;
};

// The entries of the multiplexer's messages. extra may be null.
std::string muxErrorEntry(int32_t code, const char *header, const char *message, const char *extra);
std::string muxWarningEntry(int32_t code, const char *header, const char *message, const char *extra);

// The minor warning the multiplexer may give for vbv_delay checks: logged, never shown.
inline constexpr int32_t kMinorWarningCode = 26;

}  // namespace plexwright
