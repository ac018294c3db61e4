// The Ui port on Qt widgets: message boxes captioned "The Plexwright", the file dialogs and every
// modal dialog of the program. Tests answer through the hooks instead of a person.
#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "shell/progress_window.h"

class QDialog;
class QFontMetrics;

namespace plexwright {

class ExtractionProgressWindow;

class QtUi : public Ui {
 public:
  explicit QtUi(QWidget *owner = nullptr);
  ~QtUi() override;

  // The window dialogs belong to when no modal dialog is up.
  void setOwner(QWidget *owner) { owner_ = owner; }
  QWidget *dialogParent() const;

  struct Hooks {
    // Set: used instead of the message box and the file dialogs.
    std::function<MessageAnswer(const std::string &text, MessageButtons buttons)> message;
    std::function<std::optional<std::string>(const FileDialogRequest &request, bool save)> fileDialog;
    // Set: used instead of the waits.
    std::function<void(int milliseconds)> wait;
    // Each modal dialog shown takes the front handler, which runs once the dialog's event loop is
    // up and must close it. With rejectUnscripted, a dialog without a handler is rejected at once
    // and its title recorded.
    std::deque<std::function<void(QDialog &)>> dialogScript;
    bool rejectUnscripted = false;
    std::vector<std::string> unscriptedDialogs;
  };
  Hooks hooks;

  // Shows a modal dialog (through the script when one is queued); returns QDialog's result code.
  int runModal(QDialog &dialog);

  MessageAnswer showMessage(const std::string &text, MessageButtons buttons) override;
  bool tellSummary(const std::string &text) override;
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

  ExtractionProgressWindow *extractionWindow() const { return extraction_.get(); }
  // The one progress dialog, made when first opened and kept for the program's life.
  ProgressWindow *progressWindow() const { return progress_.data(); }

 private:
  MessageAnswer messageBox(const std::string &text, MessageButtons buttons);
  std::optional<std::string> fileDialog(const FileDialogRequest &request, bool save);

  QPointer<QWidget> owner_;
  std::unique_ptr<ExtractionProgressWindow> extraction_;
  // Owned by the main window when there is one (it goes with it), else by this.
  QPointer<ProgressWindow> progress_;
  std::unique_ptr<ProgressWindow> ownProgress_;
};

// The narrowest a message box may be: its caption and the title bar's buttons fit.
int messageBoxMinimumWidth(const QFontMetrics &metrics);

// Lets window events through (user input excluded) for the given time: status texts and
// animations stay alive while nothing the user does can start another command.
void pumpFor(int milliseconds);

}  // namespace plexwright
