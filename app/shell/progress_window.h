// The progress dialog of Generate Transport: three animations (video, audio, multiplex), a bar with
// its percent text, a status line, and the Pause (also Start) and Cancel (later OK) buttons. The
// run stays responsive because every status, progress, pause and cancel call lets the waiting
// window events through.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include "shell/artwork.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace plexwright {

class AnimationLabel;

class ProgressWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget *mainWindow);

  // Open disables the main window (remembering that it did), Close enables it again.
  void openWith(const QString &caption);
  void closeWindow();

  void setStatus(const QString &text);
  // Lets the waiting events through first, then moves the bar; the percent text changes only
  // when it differs.
  void setBar(int position, const QString &percentText);
  void setStep(int step);
  void pumpMessages();
  bool takeCancel();
  bool isPaused();
  void clearPause() { paused_ = false; }
  void setPauseText(const QString &text);
  void setCancelText(const QString &text);

  AnimationLabel *animation(AnimationClip clip) const;
  QProgressBar *bar() const { return bar_; }
  QLabel *percentLabel() const { return percent_; }
  QLabel *statusLabel() const { return status_; }
  QPushButton *pauseButton() const { return pause_; }
  QPushButton *cancelButton() const { return cancel_; }
  int step() const { return step_; }

  // The longest time between two message pumps since the last reset, in milliseconds.
  qint64 largestPumpGap() const { return largestGap_; }
  void resetPumpGap();

  void reject() override;  // the cancel button and Escape set the cancel flag; the dialog stays

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  QPointer<QWidget> mainWindow_;
  bool disabledMainWindow_ = false;
  bool cancelled_ = false;
  bool paused_ = false;
  int step_ = 10;
  AnimationLabel *video_;
  AnimationLabel *audio_;
  AnimationLabel *multiplex_;
  QProgressBar *bar_;
  QLabel *percent_;
  QLabel *status_;
  QPushButton *pause_;
  QPushButton *cancel_;
  QElapsedTimer sincePump_;
  qint64 largestGap_ = 0;
};

}  // namespace plexwright
