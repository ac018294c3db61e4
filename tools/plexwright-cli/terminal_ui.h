// A Ui on a terminal: message boxes and window texts are printed, every question gets its default
// answer, and every dialog is accepted with its start values (the audio frame rate given on the
// command line). Nothing waits for a person.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/ui.h"

namespace plexwright {

class TerminalUi : public Ui {
 public:
  // Message boxes go to out, window and dialog notes to notes.
  TerminalUi(std::ostream &out, std::ostream &notes, int32_t audioFrameRate)
      : out_(out), notes_(notes), audioFrameRate_(audioFrameRate) {}

  // Answers: OK for OK and OK/Cancel boxes, No for questions, Cancel for Retry/Cancel (retrying
  // without a person would only repeat the failure).
  MessageAnswer showMessage(const std::string &text, MessageButtons buttons) override;
  // No file is chosen interactively: the command line names the files.
  std::optional<std::string> openFile(const FileDialogRequest &request) override;
  std::optional<std::string> saveFile(const FileDialogRequest &request) override;
  std::optional<TargaInfoValues> targaInformation(const TargaInfoValues &start) override;
  std::optional<AudioFrameRateValues> audioFrameRate(const AudioFrameRateValues &start) override;
  std::optional<TransportStreamValues> transportStream(const TransportStreamValues &start) override;
  bool openExtractionWindow(ExtractionClip clip, const std::string &text) override;
  void updateExtractionWindow() override {}
  void closeExtractionWindow() override {}
  // A terminal has no status texts to pace.
  void wait(int) override {}

 private:
  std::ostream &out_;
  std::ostream &notes_;
  int32_t audioFrameRate_;
};

}  // namespace plexwright
