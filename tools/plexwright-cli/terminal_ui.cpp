/*
 * Prints boxes, notes and progress to two streams and answers without waiting, so the code driving
 * a Ui runs through unattended. The progress setters keep the latest bar, percent and status; in
 * place they repaint one line with drawProgress, and otherwise ProgressLines picks which changes
 * become lines of their own. A repainted line has no newline, so showMessage, fileNotFound and
 * closeProgressDialog call endProgressLine first. Button texts become presses that the caller
 * collects by polling progressPaused and takeProgressCancel.
 */
#include "terminal_ui.h"

#include <ostream>

#include "run_signals.h"

namespace plexwright {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

bool TerminalUi::openProgressDialog(const std::string &caption) {
  dialogOpen_ = true;
  paused_ = false;
  // An OK left over from an earlier dialog would make takeProgressCancel answer true at once in
  // the new one.
  okOffered_ = false;
  position_ = 0;
  status_.clear();
  lines_.reset();
  notes_ << caption << '\n';
  return true;
}

void TerminalUi::closeProgressDialog() {
  endProgressLine();
  dialogOpen_ = false;
}

void TerminalUi::setProgressStatus(const std::string &text) {
  if (text == status_) return;
  status_ = text;
  if (inPlace_) {
    drawProgress();
  } else if (auto line = lines_.status(text)) {
    notes_ << *line << '\n';
  }
}

void TerminalUi::setProgressBar(int position, const std::string &percentText) {
  // Off a terminal an unchanged bar still paces the lines: the multiplex may show no percent.
  if (!inPlace_) {
    if (auto line = lines_.bar(position)) notes_ << *line << '\n';
  }
  if (position == position_ && percentText == percent_) return;
  position_ = position;
  percent_ = percentText;
  if (inPlace_) drawProgress();
}

void TerminalUi::setProgressButtonText(ProgressButton button, const std::string &text) {
  if (button == ProgressButton::Cancel) okOffered_ = text == "&OK";
  // The pause button offered as Start is pressed at once.
  if (button == ProgressButton::Pause) startOffered_ = text == "&Start";
}

bool TerminalUi::progressPaused() {
  // An offered Start is used up by the first poll, so after clearProgressPause the answer stays
  // false until Start is offered again.
  if (startOffered_) {
    startOffered_ = false;
    paused_ = true;
  }
  return paused_;
}

bool TerminalUi::takeProgressCancel() {
  // Returns before takeCancelSignal, so a pending signal is not used up while OK is offered.
  if (okOffered_) return true;
  return takeCancelSignal();
}

std::optional<std::string> TerminalUi::fileNotFound(const std::string &missingPath) {
  endProgressLine();
  notes_ << "File Not Found: " << missingPath << '\n';
  return std::nullopt;
}

void TerminalUi::drawProgress() {
  // Clamps and rounds down: 50 fills 15 of the 30 cells and 99 fills 29, so the bar is full only
  // from 100.
  int filled = position_ < 0 ? 0 : (position_ > 100 ? kBarWidth : position_ * kBarWidth / 100);
  // The carriage return overwrites the old line, the erase sequence clears what a longer status
  // left behind, and the flush shows a line that has no newline yet.
  notes_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(kBarWidth - filled), '.') << "] " << percent_ << ' ' << status_
         << "\x1b[K" << std::flush;
  lineOpen_ = true;
}

void TerminalUi::endProgressLine() {
  if (lineOpen_) notes_ << '\n';
  lineOpen_ = false;
}

MessageAnswer TerminalUi::showMessage(const std::string &text, MessageButtons buttons) {
  endProgressLine();
  out_ << kMessageCaption << ": " << text << '\n';
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
      return MessageAnswer::No;
    case MessageButtons::RetryCancel:
    case MessageButtons::YesNoCancel:
      return MessageAnswer::Cancel;
  }
  return MessageAnswer::Cancel;
}

std::optional<std::string> TerminalUi::openFile(const FileDialogRequest &) {
  return std::nullopt;
}
std::optional<std::string> TerminalUi::saveFile(const FileDialogRequest &) {
  return std::nullopt;
}

std::optional<TargaInfoValues> TerminalUi::targaInformation(const TargaInfoValues &start) {
  if (targaAnswer) return targaAnswer(start);
  notes_ << "Targa Information: " << start.imageType << ' ' << start.width << 'x' << start.height << ", "
         << start.frameCount << " frames, accepted as shown\n";
  return start;
}

std::optional<AudioFrameRateValues> TerminalUi::audioFrameRate(const AudioFrameRateValues &) {
  return AudioFrameRateValues{audioFrameRate_};
}

std::optional<TransportStreamValues> TerminalUi::transportStream(const TransportStreamValues &start) {
  if (transportStreamAnswer) return transportStreamAnswer(start);
  notes_ << "Transport Stream Dialog: video PID " << start.videoPid << " to " << start.videoPath
         << ", audio PID " << start.audioPid << " to " << start.audioPath
         << "; accepted as shown, nothing chosen for extraction\n";
  return start;
}

bool TerminalUi::openExtractionWindow(ExtractionClip, const std::string &text) {
  notes_ << text << '\n';
  return true;
}

}  // namespace plexwright
