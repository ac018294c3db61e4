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
  void wait(int milliseconds) override;
};

}  // namespace plexwright
