#include "terminal_ui.h"

#include <ostream>

namespace plexwright {

MessageAnswer TerminalUi::showMessage(const std::string &text, MessageButtons buttons) {
  out_ << kMessageCaption << ": " << text << '\n';
  switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return MessageAnswer::Ok;
    case MessageButtons::YesNo:
      return MessageAnswer::No;
    case MessageButtons::RetryCancel:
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
  notes_ << "Targa Information: " << start.imageType << ' ' << start.width << 'x' << start.height << ", "
         << start.frameCount << " frames, accepted as shown\n";
  return start;
}

std::optional<AudioFrameRateValues> TerminalUi::audioFrameRate(const AudioFrameRateValues &) {
  return AudioFrameRateValues{audioFrameRate_};
}

std::optional<TransportStreamValues> TerminalUi::transportStream(const TransportStreamValues &start) {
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
