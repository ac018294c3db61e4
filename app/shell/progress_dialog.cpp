/*
 * Shows a long run's progress in a dialog that is not modal and keeps the user's Pause and Cancel
 * clicks as flags for the running code to poll. SetProgress, TakeCancel and IsPaused call
 * PumpMessages, so during a run painting and clicks get through only as often as the run makes
 * such calls. open resets the state and disables the main window, and close must follow it to
 * enable that window again. Neither button stops anything by itself.
 */
#include "shell/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/animation_label.h"

namespace plexwright {

// Position 100 is kept apart because 100 % 100 would read as 0. Other values wrap: 250 gives "50%"
// and 200 gives "0%".
QString percentText(int position) {
  return QString::number(position == 100 ? 100 : position % 100) + "%";
}

ProgressDialog::ProgressDialog(QWidget *mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
  setObjectName("ProgressDialog");
  setModal(false);
  setWindowTitle(QString::fromUtf8(kProgressCaption));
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
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press Pause
  // or Cancel by accident.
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

void ProgressDialog::open() {
  cancelled_ = false;
  paused_ = false;
  disabledMainWindow_ = false;
  // Only a window that was enabled is disabled and noted, so close does not enable one that was
  // already disabled for another reason.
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
  for (AnimationLabel *animation : {video_, audio_, multiplex_}) animation->stop();
  // The dialog itself stays enabled although its owner is not.
  setEnabled(true);
  show();
  raise();
  activateWindow();
  resetPumpGap();
  PumpMessages();
}

void ProgressDialog::close() {
  if (disabledMainWindow_ && mainWindow_) mainWindow_->setEnabled(true);
  disabledMainWindow_ = false;
  for (AnimationLabel *animation : {video_, audio_, multiplex_}) animation->stop();
  hide();
}

void ProgressDialog::SetStatus(const QString &text) {
  status_->setText(text);
}

// QProgressBar ignores a value outside 0 to 100 while the text still changes: 250 leaves the bar
// where it was and shows "50%".
void ProgressDialog::SetProgress(int position) {
  PumpMessages();
  bar_->setValue(position);
  const QString text = percentText(position);
  if (percent_->text() != text) percent_->setText(text);
}

void ProgressDialog::SetStep(int step) {
  step_ = step;
}

void ProgressDialog::PumpMessages() {
  if (sincePump_.isValid()) largestGap_ = std::max(largestGap_, sincePump_.elapsed());
  QApplication::processEvents(QEventLoop::AllEvents);
  // A nested processEvents does not carry out deferred deletions, so they are flushed here. An
  // object given to deleteLater may therefore be gone after a pump.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  sincePump_.restart();
}

// Pumps first so that a click still in the queue counts, then clears the flag: several clicks
// before one call are reported once.
bool ProgressDialog::TakeCancel() {
  PumpMessages();
  const bool cancelled = cancelled_;
  cancelled_ = false;
  return cancelled;
}

bool ProgressDialog::IsPaused() {
  PumpMessages();
  return paused_;
}

void ProgressDialog::setPauseText(const QString &text) {
  pause_->setText(text);
}

void ProgressDialog::setCancelText(const QString &text) {
  cancel_->setText(text);
}

AnimationLabel *ProgressDialog::animation(AnimationClip clip) const {
  switch (clip) {
    case AnimationClip::Video:
      return video_;
    case AnimationClip::Audio:
      return audio_;
    case AnimationClip::Multiplex:
      return multiplex_;
  }
  return video_;
}

void ProgressDialog::resetPumpGap() {
  largestGap_ = 0;
  sincePump_.invalidate();
}

// QDialog's own reject, reached by Escape, would hide the dialog in mid-run; here it only asks for
// a cancel.
void ProgressDialog::reject() {
  cancelled_ = true;
}

void ProgressDialog::closeEvent(QCloseEvent *event) {
  cancelled_ = true;
  event->ignore();
}

}  // namespace plexwright
