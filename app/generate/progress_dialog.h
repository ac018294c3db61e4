// The progress dialog of a Generate Transport run, over the Ui port: the percent text rule, the
// pause check and the texts the run shows.
#pragma once

#include <string>

#include "platform/ui.h"

namespace plexwright {

inline constexpr const char *kProgressCaption = "Creating Transport...";
inline constexpr const char *kPauseText = "&Pause";
inline constexpr const char *kUnpauseText = "&Unpause";
inline constexpr const char *kStartText = "&Start";
inline constexpr const char *kOkText = "&OK";
inline constexpr const char *kPressUnpause = "Press Unpause When Ready...";

// The percent text for a bar position: 100 stays 100, other values are taken modulo 100.
std::string percentText(int position);

class ProgressDialog {
 public:
  explicit ProgressDialog(Ui &ui) : ui_(ui) {}
  ~ProgressDialog() { Close(); }
  ProgressDialog(const ProgressDialog &) = delete;
  ProgressDialog &operator=(const ProgressDialog &) = delete;

  // Shows the dialog with its caption, the bar at 0 with step 10 and " 0 %"; false when it cannot
  // be created.
  bool Open();
  void Close();
  bool isOpen() const { return open_; }

  void SetStatus(const std::string &text) { ui_.setProgressStatus(text); }
  void SetProgress(int position);
  void SetStep(int step) { ui_.setProgressStep(step); }
  bool TakeCancel() { return ui_.takeProgressCancel(); }
  bool IsPaused() { return ui_.progressPaused(); }
  void ClearPause() { ui_.clearProgressPause(); }
  void setButtonText(ProgressButton button, const std::string &text) {
    ui_.setProgressButtonText(button, text);
  }
  void enableButton(ProgressButton button, bool enabled) { ui_.setProgressButtonEnabled(button, enabled); }
  void animate(ProgressAnimation animation, AnimationState state) {
    ui_.setProgressAnimation(animation, state);
  }

  // While the user has paused: the phase's animation stands, the status asks for Unpause, and the
  // run waits until the pause button is pressed again.
  void pauseCheck(ProgressAnimation animation);

 private:
  Ui &ui_;
  bool open_ = false;
  std::string percentShown_ = " 0 %";
};

}  // namespace plexwright
