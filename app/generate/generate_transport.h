// Generate Transport: the whole run from the progress dialog's Start to the summary, synchronous,
// talking to the user only through the Ui port.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "generate/app_settings.h"
#include "generate/encoder_library.h"
#include "platform/ui.h"
#include "project/project_tree.h"

namespace plexwright {

inline constexpr const char *kClickStart = "Click Start to Begin Encoding...";
inline constexpr const char *kOutputOpenStop = "Mpeg output file open error.\r\nStopping process.\r\n";
inline constexpr const char *kVideoOpenStop = "Video input file open error.\r\nStopping process.\r\n";
inline constexpr const char *kAudioOpenStop = "Audio input file open error.\r\nStopping process.\r\n";
inline constexpr const char *kAddingAudio = "Adding Audio Stream...\r\n";
inline constexpr const char *kClosingVideo = "Closing Video Stream.";
inline constexpr const char *kClosingAudio = "Closing Audio Stream.";
inline constexpr const char *kWrongKind =
    "Wrong file type found.  One of the Elements is not an Audio or Video stream.\nLeaving it out of "
    "Transport Stream.\n";
inline constexpr const char *kFileFailure = "File Failure. See Log File. Stopping Process.";
inline constexpr const char *kFileFailurePartial =
    "File Failure. See Log File. Stopping Process. The output stream is partial.";
inline constexpr const char *kCanceledPartial = "Canceled by User. The output stream is partial.";
inline constexpr const char *kStreamGone = "its folder was removed or renamed while it was written";
inline constexpr const char *kStreamGoneStatus =
    "The output stream is lost: its folder was removed or renamed during the run.";
inline constexpr const char *kTerminatingOn = "Terminating Mode On...";
inline constexpr const char *kTerminatingOff = "Terminating Mode Off...";
inline constexpr const char *kMuxInitFailed = "Mux initialization failed\n";
inline constexpr const char *kMultiplexBegun = "Multiplex Begun...\r\n";
inline constexpr const char *kCompletedSuccessfully = "Encoding Completed Successfully!";
inline constexpr const char *kNoElements =
    "There is nothing to multiplex: no Program of the project holds an Element.\n";
inline constexpr const char *kOutputFallbackName = "vid00001.mpg";
inline constexpr const char *kEncoderSettingsName = "Pixenc.ini";

struct GenerateContext {
  Ui &ui;
  ProjectTree &tree;
  ProjectState &state;
  AppSettings &settings;
  const bool &verboseMessaging;
  EncoderLibrary encoder;
  std::string encoderSettingsPath;  // the encoder's Pixenc.ini, copied beside a finished output
  // Where vid00001.mpg and newclip.vbs go when the output folder takes no file; none: the run stops.
  std::optional<std::string> fallbackDirectory;
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  // Files the run was given besides its Elements' (an imported transport stream, the settings file
  // the encoder's copy was taken from): never written over either.
  std::vector<std::string> otherInputs{};
  // The system root's own Pixenc.ini when the encoder reads a copy of it: the settings copy beside
  // an output in the system root never replaces it.
  std::string rootSettingsPath{};
};

enum class GenerateOutcome {
  NothingToDo,           // the project has only its root
  CancelledBeforeStart,  // Cancel while waiting for Start
  Refused,               // the project cannot make a sound stream; nothing was touched
  Failed,                // a step failed before multiplexing
  Cancelled,             // cancelled before multiplexing
  MuxInitFailed,
  Partial,   // the multiplex was cancelled or failed: the output holds only part of the stream
  NotWhole,  // the stream was multiplexed, but it, the log or the settings copy was not kept
  Complete,
};

struct GenerateResult {
  GenerateOutcome outcome = GenerateOutcome::NothingToDo;
  std::string outputPath;
  int64_t packets = 0;
  double transportRate = 0.0;
  int32_t warnings = 0;
  int32_t terminate = 0;
  // What was not written whole: the stream, the run log, the settings copy, each with its reason.
  std::vector<std::string> problems;
  bool streamCheckRequested = false;  // the summary's "Stream Check..." was pressed
};

GenerateResult GenerateTransport(GenerateContext &context);

// The duration the configuration asks for, from the run's duration in seconds and its frame rate,
// shortened by a second when termination is on and the stream is long enough.
struct RunDuration {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
  bool terminate = false;
};
RunDuration runDuration(float seconds, float frameRate, bool terminationOn);

// "%D days,%H hours,%M mins,%S secs" for a number of seconds.
std::string elapsedText(int64_t seconds);

// The summary's playing time: whole seconds of packets × 1504 ÷ rate, rounded.
struct SummaryTime {
  int64_t hours = 0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  int64_t frames = 0;
};
SummaryTime summaryTime(int64_t packets, double rate);

}  // namespace plexwright
