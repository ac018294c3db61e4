// "Targa Information": what the first Targa file is, and the frame count, bit rate, PID, format,
// precision and single-frame choice of the video Element made from it.
#pragma once

#include <QDialog>

#include "platform/ui.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace plexwright {

class TargaInfoDialog : public QDialog {
  Q_OBJECT
 public:
  TargaInfoDialog(const TargaInfoValues &start, Ui &ui, QWidget *parent = nullptr);
  TargaInfoValues values() const { return values_; }
  void accept() override;

  QLineEdit *pidEdit() const { return pid_; }
  QLineEdit *frameCountEdit() const { return frameCount_; }
  QLineEdit *bitRateEdit() const { return bitRate_; }
  QComboBox *formatList() const { return format_; }
  QComboBox *precisionList() const { return precision_; }
  QCheckBox *singleFrameBox() const { return singleFrame_; }

 private:
  Ui &ui_;
  TargaInfoValues values_;
  QLineEdit *pid_;
  QLineEdit *frameCount_;
  QLineEdit *bitRate_;
  QComboBox *format_;
  QComboBox *precision_;
  QCheckBox *singleFrame_;
};

}  // namespace plexwright
