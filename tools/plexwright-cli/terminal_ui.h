// A Ui on a terminal: message boxes and window texts are printed, every question gets its default
// answer, and every dialog is accepted with its start values (the audio frame rate given on the
// command line). Nothing waits for a person.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "platform/ui.h"
#include "progress_lines.h"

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

  // Answers for the next Targa Information and Transport Stream dialogs, given on the command line;
  // when unset the start values are accepted.
  std::function<std::optional<TargaInfoValues>(const TargaInfoValues &)> targaAnswer;
  std::function<std::optional<TransportStreamValues>(const TransportStreamValues &)> transportStreamAnswer;
  void updateExtractionWindow() override {}
  void closeExtractionWindow() override {}
  // The progress dialog as one line on `notes`: a bar, the percent and the status, redrawn in place
  // on a terminal; elsewhere each new step is a line and a counting status a line now and then
  // (ProgressLines). Start is pressed as soon as the dialog opens, OK as soon as it is offered,
  // Pause never; a stop signal presses Cancel once installRunSignals() has run.
  bool openProgressDialog(const std::string &caption) override;
  void closeProgressDialog() override;
  void setProgressStatus(const std::string &text) override;
  void setProgressBar(int position, const std::string &percentText) override;
  void setProgressStep(int) override {}
  void setProgressButtonText(ProgressButton button, const std::string &text) override;
  void setProgressAnimation(ProgressAnimation, AnimationState) override {}
  bool takeProgressCancel() override;
  bool progressPaused() override;
  void clearProgressPause() override { paused_ = false; }
  // Nobody can change the disc: the missing file is named and the encoding cancelled.
  std::optional<std::string> fileNotFound(const std::string &missingPath) override;
  // A terminal has no status texts to pace.
  void wait(int) override {}

  // Whether the progress line is redrawn in place (notes is a terminal).
  void setProgressInPlace(bool inPlace) { inPlace_ = inPlace; }
  // The clock that paces the progress lines off a terminal.
  void setProgressClock(ProgressLines::Clock clock) { lines_ = ProgressLines(std::move(clock)); }

 private:
  void drawProgress();
  void endProgressLine();

  std::ostream &out_;
  std::ostream &notes_;
  int32_t audioFrameRate_;
  bool inPlace_ = false;
  bool dialogOpen_ = false;
  bool paused_ = false;
  bool okOffered_ = false;
  bool startOffered_ = false;
  bool lineOpen_ = false;
  int position_ = 0;
  std::string percent_;
  std::string status_;
  ProgressLines lines_;
};

}  // namespace plexwright
