/*
 * Plays the user's part in memory: calls record what they were given, then answer from a queue or
 * from simulated button state. Dialog calls take the front answer of their own queue. The progress
 * dialog works by polling instead: presses set flags that takeProgressCancel and progressPaused
 * read, and the button texts set by the run decide how those polls behave. Both pollers share one
 * idle counter, which ends a wait for a press nobody scripted.
 */
#include "scripted_ui.h"

namespace plexwright {
namespace {

template <typename T>
std::optional<T> takeDialogAnswer(std::deque<ScriptedUi::Answer<T>> &queue, const T &start,
                                  std::vector<std::string> &unscripted, const char *name) {
  if (queue.empty()) {
    unscripted.push_back(name);
    return std::nullopt;
  }
  // Moved out before the pop destroys the queue's element, then called with the start values so
  // that it can edit them or cancel.
  auto answer = std::move(queue.front());
  queue.pop_front();
  return answer(start);
}

std::optional<std::string> takePath(std::deque<std::optional<std::string>> &queue,
                                    std::vector<std::string> &unscripted, const char *name) {
  // A queued nullopt is a scripted cancel and gives the same result as an empty queue; only the
  // entry in unscripted tells them apart.
  if (queue.empty()) {
    unscripted.push_back(name);
    return std::nullopt;
  }
  auto answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

MessageAnswer safeAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
    case MessageButtons::RetryCancel:
    case MessageButtons::YesNoCancel:
      return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
      return MessageAnswer::No;
  }
  return MessageAnswer::Cancel;
}

}  // namespace

std::vector<std::string> ScriptedUi::messageTexts() const {
  std::vector<std::string> result;
  for (const auto &message : messages) result.push_back(message.text);
  return result;
}

MessageAnswer ScriptedUi::showMessage(const std::string &text, MessageButtons buttons) {
  messages.push_back({text, buttons});
  texts.push_back(text);
  // The queue is left alone, so an answer queued for this box would go to the next box with a
  // choice.
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;  // a plain OK box needs no script
  if (messageAnswers.empty()) {
    unscripted.push_back("showMessage");
    return safeAnswer(buttons);
  }
  MessageAnswer answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedUi::openFile(const FileDialogRequest &request) {
  openFileRequests.push_back(request);
  return takePath(openFileAnswers, unscripted, "openFile");
}

std::optional<std::string> ScriptedUi::saveFile(const FileDialogRequest &request) {
  saveFileRequests.push_back(request);
  return takePath(saveFileAnswers, unscripted, "saveFile");
}

std::optional<TargaInfoValues> ScriptedUi::targaInformation(const TargaInfoValues &start) {
  targaStarts.push_back(start);
  texts.push_back("Targa Information");
  return takeDialogAnswer(targaAnswers, start, unscripted, "targaInformation");
}

std::optional<AudioFrameRateValues> ScriptedUi::audioFrameRate(const AudioFrameRateValues &start) {
  audioFrameRateStarts.push_back(start);
  texts.push_back("Audio frame Rate");
  return takeDialogAnswer(audioFrameRateAnswers, start, unscripted, "audioFrameRate");
}

std::optional<TransportStreamValues> ScriptedUi::transportStream(const TransportStreamValues &start) {
  transportStreamStarts.push_back(start);
  texts.push_back("Transport Stream Dialog");
  return takeDialogAnswer(transportStreamAnswers, start, unscripted, "transportStream");
}

bool ScriptedUi::openExtractionWindow(ExtractionClip clip, const std::string &text) {
  if (extractionWindowFails) return false;
  extractionWindows.push_back({clip, text});
  texts.push_back(text);
  ++extractionWindowsOpen;
  return true;
}

void ScriptedUi::updateExtractionWindow() {
  ++extractionWindowUpdates;
}

void ScriptedUi::closeExtractionWindow() {
  if (extractionWindowsOpen > 0) --extractionWindowsOpen;
}

bool ScriptedUi::openProgressDialog(const std::string &caption) {
  if (progressDialogFails) return false;
  progressCaption = caption;
  ++progressDialogOpens;
  progressDialogOpen = true;
  cancelFlag = false;
  pauseFlag = false;
  // The press is only armed here; it happens in progressPaused, once the run has set the pause
  // button to "&Start".
  startPending_ = pressStartOnOpen;
  currentButtonTexts_[0].clear();
  currentButtonTexts_[1].clear();
  return true;
}

void ScriptedUi::closeProgressDialog() {
  progressDialogOpen = false;
}

void ScriptedUi::setProgressStatus(const std::string &text) {
  // Shown output counts as progress, so the idle count starts again; steps, animations and button
  // enabling do not reset it.
  idlePolls_ = 0;
  statuses.push_back(text);
  texts.push_back(text);
  if (onStatus) onStatus(text);
  // At most one trigger fires per status, and a later one waits until the front one has fired.
  // onStatus has already run, so it may still queue a trigger for this same text.
  if (!progressTriggers.empty() && text.rfind(progressTriggers.front().statusPrefix, 0) == 0) {
    Press which = progressTriggers.front().press;
    progressTriggers.pop_front();
    press(which);
  }
}

void ScriptedUi::setProgressBar(int position, const std::string &percentText) {
  idlePolls_ = 0;
  progressBars.push_back({position, percentText});
}

void ScriptedUi::setProgressStep(int step) {
  progressSteps.push_back(step);
}

void ScriptedUi::setProgressButtonEnabled(ProgressButton button, bool enabled) {
  buttonStates.emplace_back(button, enabled);
}

void ScriptedUi::setProgressButtonText(ProgressButton button, const std::string &text) {
  idlePolls_ = 0;
  buttonTexts.emplace_back(button, text);
  currentButtonTexts_[button == ProgressButton::Pause ? 0 : 1] = text;
}

void ScriptedUi::setProgressAnimation(ProgressAnimation animation, AnimationState state) {
  animations.emplace_back(animation, state);
}

bool ScriptedUi::takeProgressCancel() {
  // Pressing OK is reported as a cancel too; while the button reads "&OK", each such poll adds to
  // okPresses.
  if (!cancelFlag && buttonText(ProgressButton::Cancel) == "&OK") {
    ++okPresses;
    return true;
  }
  if (!cancelFlag && idlePoll()) cancelFlag = true;
  // Reading takes the press, so one press is reported once.
  bool was = cancelFlag;
  cancelFlag = false;
  return was;
}

bool ScriptedUi::progressPaused() {
  // Start is the pause button while it reads "&Start"; the user presses it once the run waits.
  if (startPending_ && buttonText(ProgressButton::Pause) == "&Start") {
    startPending_ = false;
    press(Press::PauseButton);
  }
  // With pausedPolls 2, the first poll lowers the count to 1 and reports paused; the second
  // reaches 0, presses the button again and reports running.
  if (pauseFlag && buttonText(ProgressButton::Pause) == "&Unpause" && --pausedPollsLeft_ <= 0)
    press(Press::PauseButton);
  // Catches a pause that the countdown does not end, such as when the button does not read
  // "&Unpause".
  if (pauseFlag && idlePoll()) pauseFlag = false;
  return pauseFlag;
}

void ScriptedUi::clearProgressPause() {
  pauseFlag = false;
}

std::optional<std::string> ScriptedUi::fileNotFound(const std::string &missingPath) {
  fileNotFoundRequests.push_back(missingPath);
  texts.push_back("File Not found");
  return takePath(fileNotFoundAnswers, unscripted, "fileNotFound");
}

std::string ScriptedUi::buttonText(ProgressButton button) const {
  return currentButtonTexts_[button == ProgressButton::Pause ? 0 : 1];
}

void ScriptedUi::press(Press which) {
  if (which == Press::Cancel) {
    cancelFlag = true;
    return;
  }
  // The pause button toggles, so a second press resumes; each new pause gets a full countdown.
  pauseFlag = !pauseFlag;
  if (pauseFlag) pausedPollsLeft_ = pausedPolls;
}

// Many polls in a row with nothing shown in between: the run is waiting for a press that the test
// did not script.
bool ScriptedUi::idlePoll() {
  // The 100000th idle poll in a row gives true and restarts the count.
  if (++idlePolls_ < 100000) return false;
  idlePolls_ = 0;
  unscripted.push_back("progress dialog");
  return true;
}

// Only recorded, so tests do not sleep.
void ScriptedUi::wait(int milliseconds) {
  waits.push_back(milliseconds);
}

}  // namespace plexwright
