// "File Not found": a Targa file of the sequence is missing; the user may point to it (another CD)
// or cancel the encoding.
#pragma once

#include <QDialog>

class QLineEdit;

namespace plexwright {

class FileNotFoundDialog : public QDialog {
  Q_OBJECT
 public:
  FileNotFoundDialog(const QString &missingPath, QWidget *parent = nullptr);
  QString path() const;
  QLineEdit *pathEdit() const { return edit_; }

 private:
  QLineEdit *edit_;
};

}  // namespace plexwright
