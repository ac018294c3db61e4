// A Ui for tests: records every text shown and every dialog's start values, and answers from queues.
// A call whose queue is empty is recorded as unscripted and answers the safe way (Cancel, No, OK,
// cancelled), so a test that forgot an answer fails instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui.h"

namespace plexwright {

class ScriptedUi : public Ui {
 public:
  template <typename T>
  using Answer = std::function<std::optional<T>(const T &start)>;

  // Queues of answers, taken from the front.
  std::deque<MessageAnswer> messageAnswers;
  std::deque<std::optional<std::string>> openFileAnswers;
  std::deque<std::optional<std::string>> saveFileAnswers;
  std::deque<Answer<TargaInfoValues>> targaAnswers;
  std::deque<Answer<AudioFrameRateValues>> audioFrameRateAnswers;
  std::deque<Answer<TransportStreamValues>> transportStreamAnswers;
  bool extractionWindowFails = false;

  // The progress dialog. By default the user presses Start as soon as the dialog opens, never pauses
  // or cancels, and presses OK once the cancel button reads "&OK". A trigger presses a button when a
  // status text beginning with its prefix is shown; triggers fire once each, front first. A paused
  // dialog is unpaused after `pausedPolls` polls of the pause flag. A run that polls the dialog many
  // times with nothing else happening gets Cancel, recorded as unscripted, so no test hangs.
  enum class Press { PauseButton, Cancel };
  struct ProgressTrigger {
    std::string statusPrefix;
    Press press;
  };
  bool progressDialogFails = false;
  bool pressStartOnOpen = true;
  std::deque<ProgressTrigger> progressTriggers;
  // Called with every status text, for what happens to the files while a run goes on.
  std::function<void(const std::string &)> onStatus;
  int pausedPolls = 2;
  std::deque<std::optional<std::string>> fileNotFoundAnswers;

  // What was shown.
  struct Message {
    std::string text;
    MessageButtons buttons;
  };
  struct ExtractionWindow {
    ExtractionClip clip;
    std::string text;
  };
  std::vector<Message> messages;
  std::vector<std::string> texts;  // every text shown, messages and window texts alike, in order
  std::vector<FileDialogRequest> openFileRequests;
  std::vector<FileDialogRequest> saveFileRequests;
  std::vector<TargaInfoValues> targaStarts;
  std::vector<AudioFrameRateValues> audioFrameRateStarts;
  std::vector<TransportStreamValues> transportStreamStarts;
  std::vector<ExtractionWindow> extractionWindows;
  int extractionWindowsOpen = 0;
  int extractionWindowUpdates = 0;
  std::vector<int> waits;
  struct ProgressBar {
    int position;
    std::string percentText;
  };
  std::string progressCaption;
  int progressDialogOpens = 0;
  bool progressDialogOpen = false;
  std::vector<std::string> statuses;
  std::vector<ProgressBar> progressBars;
  std::vector<int> progressSteps;
  std::vector<std::pair<ProgressButton, std::string>> buttonTexts;
  std::vector<std::pair<ProgressButton, bool>> buttonStates;  // enabled or not, in order
  std::vector<std::pair<ProgressAnimation, AnimationState>> animations;
  std::vector<std::string> fileNotFoundRequests;
  int okPresses = 0;
  bool cancelFlag = false;
  bool pauseFlag = false;
  std::vector<std::string> unscripted;  // names of calls that found their queue empty

  // Helpers for queueing: OK with the start values, changed by `edit`; or Cancel.
  template <typename T>
  static Answer<T> ok(std::function<void(T &)> edit = {}) {
    return [edit](const T &start) -> std::optional<T> {
      T values = start;
      if (edit) edit(values);
      return values;
    };
  }
  template <typename T>
  static Answer<T> cancel() {
    return [](const T &) -> std::optional<T> { return std::nullopt; };
  }

  // Texts of the message boxes only.
  std::vector<std::string> messageTexts() const;

  MessageAnswer showMessage(const std::string &text, MessageButtons buttons) override;
  std::optional<std::string> openFile(const FileDialogRequest &request) override;
  std::optional<std::string> saveFile(const FileDialogRequest &request) override;
  std::optional<TargaInfoValues> targaInformation(const TargaInfoValues &start) override;
  std::optional<AudioFrameRateValues> audioFrameRate(const AudioFrameRateValues &start) override;
  std::optional<TransportStreamValues> transportStream(const TransportStreamValues &start) override;
  bool openExtractionWindow(ExtractionClip clip, const std::string &text) override;
  void updateExtractionWindow() override;
  void closeExtractionWindow() override;
  bool openProgressDialog(const std::string &caption) override;
  void closeProgressDialog() override;
  void setProgressStatus(const std::string &text) override;
  void setProgressBar(int position, const std::string &percentText) override;
  void setProgressStep(int step) override;
  void setProgressButtonText(ProgressButton button, const std::string &text) override;
  void setProgressButtonEnabled(ProgressButton button, bool enabled) override;
  void setProgressAnimation(ProgressAnimation animation, AnimationState state) override;
  bool takeProgressCancel() override;
  bool progressPaused() override;
  void clearProgressPause() override;
  std::optional<std::string> fileNotFound(const std::string &missingPath) override;
  void wait(int milliseconds) override;

  // The text a progress button shows now, empty when none was set since the dialog opened.
  std::string buttonText(ProgressButton button) const;

 private:
  void press(Press which);
  bool idlePoll();
  int idlePolls_ = 0;
  int pausedPollsLeft_ = 0;
  bool startPending_ = false;
  std::string currentButtonTexts_[2];
};

}  // namespace plexwright
