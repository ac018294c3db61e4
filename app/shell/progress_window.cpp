/*
 * Puts a run's progress on screen and turns clicks on Pause and Cancel into flags that the run
 * reads when it is ready. openWith clears what the last run left and locks the main window;
 * closeWindow unlocks it and hides the dialog, which can then be opened again. Clicks and repaints
 * wait for pumpMessages, which setBar, takeCancel and isPaused call first. setStatus only sets the
 * text, so that is painted at a later pump.
 */
#include "shell/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/animation_label.h"

namespace plexwright {

ProgressWindow::ProgressWindow(QWidget *mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
  setObjectName("ProgressWindow");
  setModal(false);
  video_ = new AnimationLabel(AnimationClip::Video);
  audio_ = new AnimationLabel(AnimationClip::Audio);
  multiplex_ = new AnimationLabel(AnimationClip::Multiplex);
  video_->setObjectName("videoAnimation");
  audio_->setObjectName("audioAnimation");
  multiplex_->setObjectName("multiplexAnimation");
  bar_ = new QProgressBar;
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  percent_ = new QLabel(QStringLiteral(" 0 %"));
  percent_->setObjectName("percent");
  percent_->setMinimumWidth(44);
  status_ = new QLabel;
  status_->setObjectName("status");
  status_->setMinimumWidth(360);
  pause_ = new QPushButton(QStringLiteral("&Pause"));
  pause_->setObjectName("pause");
  cancel_ = new QPushButton(QStringLiteral("&Cancel"));
  cancel_->setObjectName("cancel");
  pause_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto *layout = new QVBoxLayout(this);
  auto *animations = new QHBoxLayout;
  animations->addStretch(1);
  for (AnimationLabel *animation : {video_, audio_, multiplex_}) animations->addWidget(animation);
  animations->addStretch(1);
  layout->addLayout(animations);
  auto *barRow = new QHBoxLayout;
  barRow->addWidget(bar_, 1);
  barRow->addWidget(percent_);
  layout->addLayout(barRow);
  layout->addWidget(status_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pause_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  connect(pause_, &QPushButton::clicked, this, [this] { paused_ = !paused_; });
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

void ProgressWindow::openWith(const QString &caption) {
  setWindowTitle(caption);
  cancelled_ = false;
  paused_ = false;
  disabledMainWindow_ = false;
  // The flag stays false when the window was already disabled, so closeWindow leaves it disabled
  // too.
  if (mainWindow_ && mainWindow_->isEnabled()) {
    mainWindow_->setEnabled(false);
    disabledMainWindow_ = true;
  }
  bar_->setRange(0, 100);
  bar_->setValue(0);
  step_ = 10;
  percent_->setText(QStringLiteral(" 0 %"));
  status_->clear();
  pause_->setText(QStringLiteral("&Pause"));
  cancel_->setText(QStringLiteral("&Cancel"));
  // The buttons are reused from run to run, so one disabled during the last run would still be
  // dead in this one.
  pause_->setEnabled(true);
  cancel_->setEnabled(true);
  // A new run starts from the first pictures, not where the last run's animations ended.
  for (AnimationLabel *animation : {video_, audio_, multiplex_}) animation->rewind();
  // The dialog itself stays enabled although its owner is not.
  setEnabled(true);
  show();
  raise();
  activateWindow();
  // Without this the idle time since the last run would count as a gap at the first pump.
  resetPumpGap();
  pumpMessages();
}

void ProgressWindow::closeWindow() {
  // Enabled before the dialog hides, since a disabled window cannot take over the activation.
  if (disabledMainWindow_ && mainWindow_) mainWindow_->setEnabled(true);
  disabledMainWindow_ = false;
  for (AnimationLabel *animation : {video_, audio_, multiplex_}) animation->stop();
  hide();
}

void ProgressWindow::setStatus(const QString &text) {
  status_->setText(text);
}

// The caller supplies the text, so it need not match the bar; a position outside 0 to 100 leaves
// the bar unmoved.
void ProgressWindow::setBar(int position, const QString &percentText) {
  pumpMessages();
  bar_->setValue(position);
  if (percent_->text() != percentText) percent_->setText(percentText);
}

void ProgressWindow::setStep(int step) {
  step_ = step;
}

void ProgressWindow::pumpMessages() {
  // The gap is taken before events are handled and the clock restarts after them, so the handlers'
  // own time is left out. Pumps 40 ms and then 160 ms apart leave 160 here.
  if (sincePump_.isValid()) largestGap_ = std::max(largestGap_, sincePump_.elapsed());
  QApplication::processEvents(QEventLoop::AllEvents);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  sincePump_.restart();
}

bool ProgressWindow::takeCancel() {
  pumpMessages();
  const bool cancelled = cancelled_;
  cancelled_ = false;
  return cancelled;
}

// Unlike takeCancel this leaves the flag set; a second Pause click, clearPause or the next
// openWith drops it.
bool ProgressWindow::isPaused() {
  pumpMessages();
  return paused_;
}

void ProgressWindow::setPauseText(const QString &text) {
  pause_->setText(text);
}

void ProgressWindow::setCancelText(const QString &text) {
  cancel_->setText(text);
}

AnimationLabel *ProgressWindow::animation(AnimationClip clip) const {
  switch (clip) {
    case AnimationClip::Video:
      return video_;
    case AnimationClip::Audio:
      return audio_;
    case AnimationClip::Multiplex:
      return multiplex_;
  }
  // A clip not listed above falls back to the video animation, so the result is not null.
  return video_;
}

void ProgressWindow::resetPumpGap() {
  largestGap_ = 0;
  sincePump_.invalidate();
}

void ProgressWindow::reject() {
  cancelled_ = true;
}

// Ignoring the event keeps the window open, so the run can go on reporting to it until
// closeWindow.
void ProgressWindow::closeEvent(QCloseEvent *event) {
  cancelled_ = true;
  event->ignore();
}

}  // namespace plexwright
