// "Stream Extraction": a small window with a looping animation and a centred text, shown while a
// stream is copied out of a transport stream.
#pragma once

#include <QDialog>

#include "platform/ui.h"

class QLabel;

namespace plexwright {

class AnimationLabel;

inline constexpr const char *kExtractionTitle = "Stream Extraction";

class ExtractionProgressWindow : public QDialog {
  Q_OBJECT
 public:
  ExtractionProgressWindow(ExtractionClip clip, const QString &text, QWidget *owner);
  void showCentred();
  AnimationLabel *animation() const { return animation_; }
  QString text() const;

 private:
  AnimationLabel *animation_;
  QLabel *text_;
};

}  // namespace plexwright
