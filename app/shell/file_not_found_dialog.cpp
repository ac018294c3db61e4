/*
 * Builds a dialog that names the missing file and offers an editable copy of its path; the two
 * buttons end it as accepted or rejected, and the caller then reads path().
 */
#include "shell/file_not_found_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plexwright {

FileNotFoundDialog::FileNotFoundDialog(const QString &missingPath, QWidget *parent) : QDialog(parent) {
  setObjectName("FileNotFoundDialog");
  setWindowTitle(QStringLiteral("File Not found"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("File Not Found:")));
  auto *missing = new QLabel(missingPath);
  missing->setObjectName("missingPath");
  layout->addWidget(missing);
  layout->addWidget(
      new QLabel(QStringLiteral("If your Targas are on a CD, please\nreplace it with the next one.\n\n"
                                "Press OK to continue.\n\nPress Cancel to quit encoding.")));
  // Starting from the missing path lets the user continue unchanged after swapping the disc, or
  // correct just part of it.
  edit_ = new QLineEdit(missingPath);
  edit_->setObjectName("path");
  edit_->setMinimumWidth(320);
  layout->addWidget(edit_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *proceed = new QPushButton(QStringLiteral("Continue"));
  proceed->setObjectName("continue");
  // Return presses Continue, so retrying the same path takes one key.
  proceed->setDefault(true);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName("cancel");
  buttons->addWidget(proceed);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives the text as it stands, untrimmed and without checking that the file exists.
QString FileNotFoundDialog::path() const {
  return edit_->text();
}

}  // namespace plexwright
