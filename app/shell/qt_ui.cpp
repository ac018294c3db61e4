/*
 * Answers the program's questions with Qt dialogs and shows its progress windows. Modal dialogs go
 * through runModal, where a queued handler can take the user's place, while the message, file and
 * wait hooks bypass the widgets altogether. Progress calls are passed on to one reused
 * ProgressWindow and do nothing while there is none. Extraction windows and pumpFor hold user
 * input back, whereas the progress window lets it through and keeps the clicks as flags.
 */
#include "shell/qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "shell/animation_label.h"
#include "shell/audio_frame_rate_dialog.h"
#include "shell/commands.h"
#include "shell/extraction_progress_window.h"
#include "shell/file_filter.h"
#include "shell/file_not_found_dialog.h"
#include "shell/progress_window.h"
#include "shell/targa_info_dialog.h"
#include "shell/transport_stream_dialog_box.h"

namespace plexwright {

QtUi::QtUi(QWidget *owner) : owner_(owner) {}
QtUi::~QtUi() = default;

// A dialog opened from another modal dialog must belong to that one, or it could end up behind it.
// The result is null when no owner was set or the owner has been destroyed.
QWidget *QtUi::dialogParent() const {
  if (QWidget *modal = QApplication::activeModalWidget()) return modal;
  return owner_.data();
}

// The zero timer fires only once exec runs the dialog's event loop, so the handler finds the
// dialog up. With neither a handler nor rejectUnscripted set, exec waits for a person.
int QtUi::runModal(QDialog &dialog) {
  if (!hooks.dialogScript.empty()) {
    // Taken off the queue before it runs: a handler that opens a further dialog thereby gives that
    // one the next handler, not itself again.
    auto handler = std::move(hooks.dialogScript.front());
    hooks.dialogScript.pop_front();
    QTimer::singleShot(0, &dialog, [handler, &dialog] { handler(dialog); });
  } else if (hooks.rejectUnscripted) {
    hooks.unscriptedDialogs.push_back(dialog.windowTitle().toStdString());
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
  }
  return dialog.exec();
}

namespace {

// A message box is a dialog, not a document window: a title and a close box only, and at least as
// wide as its caption needs, so a short text does not cut the caption down to "The … ight".
void shapeMessageBox(QMessageBox &box) {
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // QMessageBox works out its own fixed size from its layout, so a minimum width set on the box
  // would not hold. An empty spacer in a new row across all columns widens the layout instead, and
  // the layout owns it.
  auto *grid = qobject_cast<QGridLayout *>(box.layout());
  if (!grid) return;
  auto *room = new QSpacerItem(messageBoxMinimumWidth(box.fontMetrics()), 0, QSizePolicy::Minimum,
                               QSizePolicy::Minimum);
  grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

// Half as much again as the caption's width plus 160 pixels: a caption 120 wide gives 120 * 3 / 2
// + 160 = 340. Multiplying before dividing keeps the integer rounding below one pixel.
int messageBoxMinimumWidth(const QFontMetrics &metrics) {
  // The caption in the title bar's font (about the box's, often bold and a little larger) and the
  // title bar's icon and buttons beside it.
  return metrics.horizontalAdvance(QString::fromUtf8(kMessageCaption)) * 3 / 2 + 160;
}

MessageAnswer QtUi::showMessage(const std::string &text, MessageButtons buttons) {
  if (hooks.message) return hooks.message(text, buttons);
  return messageBox(text, buttons);
}

MessageAnswer QtUi::messageBox(const std::string &text, MessageButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, kMessageCaption, QString::fromStdString(text), QMessageBox::NoButton,
                  dialogParent());
  box.setObjectName("messageBox");
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setIcon(QMessageBox::Question);
      break;
    case MessageButtons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Enter then saves, so a hasty key press does not discard the changes.
      box.setDefaultButton(QMessageBox::Yes);
      box.setIcon(QMessageBox::Question);
      break;
  }
  // After the icon and buttons: setting them lays the box out anew.
  shapeMessageBox(box);
  runModal(box);
  // When the dialog is rejected without a click, as runModal does for an unscripted one, there is
  // no clicked button and the default case decides.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
      return MessageAnswer::Ok;
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Retry:
      return MessageAnswer::Retry;
    default:
      // Escape or the close box: the box's own way out.
      if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
      // Yes and No offers no Cancel, so leaving the box counts as the refusal; the sets that do
      // have a Cancel button give Cancel below.
      if (buttons == MessageButtons::YesNo) return MessageAnswer::No;
      return MessageAnswer::Cancel;
  }
}

// True means the user pressed the extra button and wants the stream check. The message hook cannot
// express that choice, so with it set the answer is false.
bool QtUi::tellSummary(const std::string &text) {
  if (hooks.message) {
    hooks.message(text, MessageButtons::Ok);
    return false;
  }
  // A result, not a problem: it informs rather than warns.
  QMessageBox box(QMessageBox::Information, kMessageCaption, QString::fromStdString(text), QMessageBox::Ok,
                  dialogParent());
  // The button is not a standard one, so it is recognised by its pointer; the box owns it, and the
  // comparison has to come while the box still exists.
  QPushButton *check = box.addButton(QString::fromUtf8(kStreamCheckButton), QMessageBox::ActionRole);
  shapeMessageBox(box);
  runModal(box);
  return box.clickedButton() == check;
}

// No value means cancelled. Saving accepts a name that does not exist yet, while opening demands
// an existing file.
std::optional<std::string> QtUi::fileDialog(const FileDialogRequest &request, bool save) {
  if (hooks.fileDialog) return hooks.fileDialog(request, save);
  QFileDialog dialog(dialogParent());
  dialog.setWindowTitle(save ? QObject::tr("Save As") : QObject::tr("Open"));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(qtNameFilters(request.filter));
  dialog.setDefaultSuffix(qtDefaultSuffix(request.defaultExtension));
  dialog.setOption(QFileDialog::ReadOnly, false);
  // selectFile sets both the folder and the file name; with an empty path the dialog keeps its own
  // starting folder.
  if (!request.initialPath.empty()) dialog.selectFile(QString::fromStdString(request.initialPath));
  if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtUi::openFile(const FileDialogRequest &request) {
  return fileDialog(request, false);
}

std::optional<std::string> QtUi::saveFile(const FileDialogRequest &request) {
  return fileDialog(request, true);
}

// Cancel gives no value rather than start, so the caller can tell it from an OK that changed
// nothing. The two dialogs below follow the same rule.
std::optional<TargaInfoValues> QtUi::targaInformation(const TargaInfoValues &start) {
  TargaInfoDialog dialog(start, *this, dialogParent());
  if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.values();
}

std::optional<AudioFrameRateValues> QtUi::audioFrameRate(const AudioFrameRateValues &start) {
  AudioFrameRateDialog dialog(start, *this, dialogParent());
  if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.values();
}

std::optional<TransportStreamValues> QtUi::transportStream(const TransportStreamValues &start) {
  TransportStreamDialog dialog(start, *this, dialogParent());
  if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.values();
}

bool QtUi::openExtractionWindow(ExtractionClip clip, const std::string &text) {
  extraction_ =
      std::make_unique<ExtractionProgressWindow>(clip, QString::fromStdString(text), dialogParent());
  extraction_->showCentred();
  // Lets the window paint before the caller's work blocks the event loop. User input is held back,
  // not lost: it arrives when events are next processed without this flag.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

void QtUi::updateExtractionWindow() {
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUi::closeExtractionWindow() {
  extraction_.reset();
}

// The window is made on the first call, or again if its owner was destroyed and took it along,
// which sets progress_ to null. The owner at that moment stays its parent, so a later setOwner
// does not move it.
bool QtUi::openProgressDialog(const std::string &caption) {
  if (!progress_) {
    progress_ = new ProgressWindow(owner_.data());
    // Just one side may own the window: with a parent Qt deletes it, and holding it here too would
    // delete it twice if the parent went first.
    if (!owner_) ownProgress_.reset(progress_.data());
  }
  progress_->openWith(QString::fromStdString(caption));
  return true;
}

void QtUi::closeProgressDialog() {
  if (progress_) progress_->closeWindow();
}

void QtUi::setProgressStatus(const std::string &text) {
  if (progress_) progress_->setStatus(QString::fromStdString(text));
}

void QtUi::setProgressBar(int position, const std::string &percentText) {
  if (progress_) progress_->setBar(position, QString::fromStdString(percentText));
}

void QtUi::setProgressStep(int step) {
  if (progress_) progress_->setStep(step);
}

void QtUi::setProgressButtonText(ProgressButton button, const std::string &text) {
  if (!progress_) return;
  if (button == ProgressButton::Pause)
    progress_->setPauseText(QString::fromStdString(text));
  else
    progress_->setCancelText(QString::fromStdString(text));
}

// The setting lasts until it is changed again or openWith enables both buttons for the next run.
void QtUi::setProgressButtonEnabled(ProgressButton button, bool enabled) {
  if (!progress_) return;
  (button == ProgressButton::Pause ? progress_->pauseButton() : progress_->cancelButton())
      ->setEnabled(enabled);
}

void QtUi::setProgressAnimation(ProgressAnimation animation, AnimationState state) {
  if (!progress_) return;
  const AnimationClip clip = animation == ProgressAnimation::Video   ? AnimationClip::Video
                             : animation == ProgressAnimation::Audio ? AnimationClip::Audio
                                                                     : AnimationClip::Multiplex;
  AnimationLabel *label = progress_->animation(clip);
  switch (state) {
    case AnimationState::Looping:
      label->loop();
      break;
    case AnimationState::StoppedOnLastFrame:
      label->showLastFrame();
      break;
    case AnimationState::Stopped:
      label->stop();
      break;
  }
}

// Without a window there is nobody to cancel, so the answer is false and a run goes on.
bool QtUi::takeProgressCancel() {
  return progress_ ? progress_->takeCancel() : false;
}

bool QtUi::progressPaused() {
  return progress_ ? progress_->isPaused() : false;
}

void QtUi::clearProgressPause() {
  if (progress_) progress_->clearPause();
}

std::optional<std::string> QtUi::fileNotFound(const std::string &missingPath) {
  FileNotFoundDialog dialog(QString::fromStdString(missingPath), dialogParent());
  if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.path().toStdString();
}

// A Cancel or Pause click does not shorten the wait; it only sets its flag, which the caller finds
// through takeProgressCancel or progressPaused afterwards.
void QtUi::wait(int milliseconds) {
  if (hooks.wait) {
    hooks.wait(milliseconds);
    return;
  }
  if (progress_ && progress_->isVisible()) {
    // During a run the main window is disabled and the dialog's buttons only set flags, so its
    // events may pass: Pause and Cancel stay answered through the run's fixed waits too.
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
      progress_->pumpMessages();
      // Sleeping at most 10 ms at a time bounds how long a click goes unanswered. A wait of 25 ms
      // sleeps about 10, 10 and 5 with a pump before each and one at the end; a wait of 0 still
      // pumps once.
      const qint64 left = milliseconds - elapsed.elapsed();
      if (left <= 0) break;
      QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
    return;
  }
  pumpFor(milliseconds);
}

// Zero or less returns at once without handling events. Otherwise a local loop runs until the
// timer quits it, so timers and painting go on while the caller is held here.
void pumpFor(int milliseconds) {
  if (milliseconds <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace plexwright
