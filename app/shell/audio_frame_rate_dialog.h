// "Audio frame Rate": the frame rate that expresses an MPEG audio file's length in frames.
#pragma once

#include <QDialog>

#include "platform/ui.h"

class QLineEdit;

namespace plexwright {

class AudioFrameRateDialog : public QDialog {
  Q_OBJECT
 public:
  AudioFrameRateDialog(const AudioFrameRateValues &start, Ui &ui, QWidget *parent = nullptr);
  AudioFrameRateValues values() const { return values_; }
  QLineEdit *rateEdit() const { return edit_; }
  void accept() override;

 private:
  Ui &ui_;
  AudioFrameRateValues values_;
  QLineEdit *edit_;
};

}  // namespace plexwright
