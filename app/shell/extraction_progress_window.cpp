/*
 * A non-modal window with an animation beside a text; creating it shows nothing until
 * showCentred() sizes, places and shows it and starts the loop.
 */
#include "shell/extraction_progress_window.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shell/animation_label.h"

namespace plexwright {

ExtractionProgressWindow::ExtractionProgressWindow(ExtractionClip clip, const QString &text, QWidget *owner)
    : QDialog(owner) {
  setObjectName("ExtractionProgressWindow");
  setWindowTitle(QString::fromUtf8(kExtractionTitle));
  setModal(false);
  animation_ =
      new AnimationLabel(clip == ExtractionClip::Video ? AnimationClip::Video : AnimationClip::Audio);
  text_ = new QLabel(text);
  text_->setAlignment(Qt::AlignCenter);
  auto *row = new QHBoxLayout(this);
  row->addWidget(animation_);
  row->addWidget(text_, 1);
  setMinimumWidth(300);
}

void ExtractionProgressWindow::showCentred() {
  // The size must be final before width() is read: a 300 by 80 window over an owner centred at
  // (500, 400) goes to (350, 360).
  adjustSize();
  if (QWidget *owner = parentWidget()) {
    const QRect frame = owner->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  animation_->loop();
}

QString ExtractionProgressWindow::text() const {
  return text_->text();
}

}  // namespace plexwright
