// The one interface through which the program's logic talks to the user. The Qt shell implements it
// with widgets, tests with a script, the command line on a terminal. Nothing here includes a toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plexwright {

// Caption of every message box.
inline constexpr const char *kMessageCaption = "The Plexwright";

enum class MessageButtons { Ok, OkCancel, YesNo, RetryCancel, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

// Open and save file dialogs. `filter` uses the "Label|*.a;*.b|Label|*.c||" form.
struct FileDialogRequest {
  std::string filter;
  std::string defaultExtension;  // empty: none
  std::string initialPath;       // empty: none
  bool hideReadOnly = true;
};

// "Targa Information": start values in, the values after OK out. The dialog itself runs the field
// checks (see app/project/field_checks.h), so the values returned have passed them.
struct TargaInfoValues {
  std::string fileName;   // label after "File 1:"
  std::string imageType;  // label after "Image Type:"
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  uint32_t pid = 0;  // "Video Stream PID:", 16 to 8190
  int formatIndex = 0;
  int32_t frameCount = 30;
  int32_t bitRate = 30000000;
  int precisionIndex = 0;
  bool singleFrame = false;
};

// "Audio frame Rate": one integer from 1 to 65535.
struct AudioFrameRateValues {
  int32_t frameRate = 30;
};

// "Transport Stream Dialog": the caller fills the fields, the dialog returns them after GO (OK).
struct TransportStreamValues {
  bool extractVideo = false;
  int32_t videoPid = 33;
  int32_t videoInsertPid = 33;
  std::string videoPath;
  std::string videoName;
  std::string videoExtension;
  bool extractAudio = false;
  int32_t audioPid = 36;
  int32_t audioInsertPid = 36;
  std::string audioPath;
  std::string audioName;
  std::string audioExtension;
};

// Which animation the extraction window plays.
enum class ExtractionClip { Video, Audio };

// The progress dialog of Generate Transport: three animations side by side (video, audio,
// multiplex), a bar from 0 to 100 with a percent text beside it, a status text, and two buttons.
enum class ProgressAnimation { Video, Audio, Multiplex };
// Looping plays the clip's frames 1 to 6 over and over; StoppedOnLastFrame shows frame 7 and
// stands; Stopped stands where it is.
enum class AnimationState { Looping, StoppedOnLastFrame, Stopped };
// Pause is the left button (it also serves as Start); Cancel is the dialog's cancel button, which
// the Escape key and the close box act like.
enum class ProgressButton { Pause, Cancel };

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box captioned kMessageCaption; returns the button pressed.
  virtual MessageAnswer showMessage(const std::string &text, MessageButtons buttons) = 0;

  // File dialogs: the chosen full path, or nullopt when cancelled.
  virtual std::optional<std::string> openFile(const FileDialogRequest &request) = 0;
  virtual std::optional<std::string> saveFile(const FileDialogRequest &request) = 0;

  // Modal dialogs: the values after OK, or nullopt when cancelled.
  virtual std::optional<TargaInfoValues> targaInformation(const TargaInfoValues &start) = 0;
  virtual std::optional<AudioFrameRateValues> audioFrameRate(const AudioFrameRateValues &start) = 0;
  virtual std::optional<TransportStreamValues> transportStream(const TransportStreamValues &start) = 0;

  // The modeless "Stream Extraction" window. Open returns false when it cannot be created. While it
  // is open its animation keeps running on its own; update lets pending window events through.
  virtual bool openExtractionWindow(ExtractionClip clip, const std::string &text) = 0;
  virtual void updateExtractionWindow() = 0;
  virtual void closeExtractionWindow() = 0;

  // The modeless progress dialog. Open disables the main window while it is shown and gives the
  // dialog its caption; it returns false when the dialog cannot be created. The dialog keeps two
  // flags of its own: pressing Pause flips the pause flag, pressing Cancel (or Escape) sets the
  // cancel flag and leaves the dialog open. Every progress call below first lets waiting user
  // events through, so a run that calls them often stays responsive without threads.
  virtual bool openProgressDialog(const std::string &caption) = 0;
  virtual void closeProgressDialog() = 0;
  virtual void setProgressStatus(const std::string &text) = 0;
  // The bar's position (0 to 100) and the percent text shown beside it.
  virtual void setProgressBar(int position, const std::string &percentText) = 0;
  virtual void setProgressStep(int step) = 0;
  virtual void setProgressButtonText(ProgressButton button, const std::string &text) = 0;
  virtual void setProgressAnimation(ProgressAnimation animation, AnimationState state) = 0;
  // The cancel flag, cleared by the call.
  virtual bool takeProgressCancel() = 0;
  virtual bool progressPaused() = 0;
  virtual void clearProgressPause() = 0;

  // "File Not found": shows the missing path and an edit field holding it; Continue returns the
  // edit field's path, Cancel returns nullopt.
  virtual std::optional<std::string> fileNotFound(const std::string &missingPath) = 0;

  // A fixed pause that keeps the user interface responsive.
  virtual void wait(int milliseconds) = 0;

  // Convenience: a message with only an OK button.
  void tell(const std::string &text) { showMessage(text, MessageButtons::Ok); }

  // The summary of a complete run: a message with OK and, where the front end can check streams, a
  // "Stream Check..." button. True when the user asked for the check.
  virtual bool tellSummary(const std::string &text) {
    tell(text);
    return false;
  }

  // Enables or disables a button of the progress dialog; opening the dialog enables both.
  virtual void setProgressButtonEnabled(ProgressButton, bool) {}
};

}  // namespace plexwright
