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
  auto answer = std::move(queue.front());
  queue.pop_front();
  return answer(start);
}

std::optional<std::string> takePath(std::deque<std::optional<std::string>> &queue,
                                    std::vector<std::string> &unscripted, const char *name) {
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

void ScriptedUi::wait(int milliseconds) {
  waits.push_back(milliseconds);
}

}  // namespace plexwright
