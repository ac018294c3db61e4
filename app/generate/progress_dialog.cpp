/*
 * Drives the progress dialog through the Ui port. Open and Close keep open_ in step with the
 * window, so repeating either does nothing.
 */
#include "generate/progress_dialog.h"

namespace plexwright {

std::string percentText(int position) {
  // For example, 100 gives "100%" and 130 gives "30%".
  int shown = position == 100 ? 100 : position % 100;
  return std::to_string(shown) + "%";
}

bool ProgressDialog::Open() {
  if (open_) return true;
  if (!ui_.openProgressDialog(kProgressCaption)) return false;
  open_ = true;
  percentShown_ = " 0 %";
  ui_.setProgressStep(10);
  ui_.setProgressBar(0, percentShown_);
  return true;
}

void ProgressDialog::Close() {
  if (!open_) return;
  open_ = false;
  ui_.closeProgressDialog();
}

void ProgressDialog::SetProgress(int position) {
  std::string text = percentText(position);
  if (text != percentShown_) percentShown_ = text;
  ui_.setProgressBar(position, percentShown_);
}

void ProgressDialog::pauseCheck(ProgressAnimation animation) {
  if (!IsPaused()) return;
  animate(animation, AnimationState::Stopped);
  SetStatus(kPressUnpause);
  setButtonText(ProgressButton::Pause, kUnpauseText);
  while (IsPaused()) {
  }
  // The status still asks for Unpause here; onProgress sets its own text right after the call.
  animate(animation, AnimationState::Looping);
  setButtonText(ProgressButton::Pause, kPauseText);
}

}  // namespace plexwright
