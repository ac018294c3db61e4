/*
 * Shows the facts of a Targa file as plain labels and lets the user edit the settings that go with
 * it. The constructor copies the start values into values_ and fills the widgets from them. Edits
 * stay in the widgets until accept has checked the three number fields; only then are they written
 * to values_ and the dialog closed. After Cancel, values() therefore still returns the start
 * values.
 */
#include "shell/targa_info_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "project/field_checks.h"
#include "project/targa_format.h"

namespace plexwright {
namespace {

// The validator blocks typing anything but digits, yet it allows an empty field and sets no upper
// limit, so the range checks in accept are still needed. It is a child of the edit and is deleted
// with it.
QLineEdit *digitsEdit(const QString &text, const char *name, QWidget *parent) {
  auto *edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  return edit;
}

// The label has no parent yet; the form row it is added to gives it one.
QLabel *valueLabel(const QString &text, const char *name) {
  auto *label = new QLabel(text);
  label->setObjectName(name);
  return label;
}

}  // namespace

// The dialog keeps a reference to ui, which must outlive it, but its own copy of the start values.
// That copy also carries the fields that have no editor here, such as the file name, through to
// values().
TargaInfoDialog::TargaInfoDialog(const TargaInfoValues &start, Ui &ui, QWidget *parent)
    : QDialog(parent), ui_(ui), values_(start) {
  setObjectName("TargaInfoDialog");
  setWindowTitle(QStringLiteral("Targa Information"));

  auto *input = new QGroupBox(QStringLiteral("Input Targa File Information"));
  auto *inputForm = new QFormLayout(input);
  inputForm->addRow(QStringLiteral("File 1:"),
                    valueLabel(QString::fromStdString(start.fileName), "fileName"));
  inputForm->addRow(QStringLiteral("Image Type:"),
                    valueLabel(QString::fromStdString(start.imageType), "imageType"));
  inputForm->addRow(QStringLiteral("Width:"), valueLabel(QString::number(start.width), "width"));
  inputForm->addRow(QStringLiteral("Height:"), valueLabel(QString::number(start.height), "height"));
  inputForm->addRow(QStringLiteral("Bits/Pixel:"),
                    valueLabel(QString::number(start.bitsPerPixel), "bitsPerPixel"));
  frameCount_ = digitsEdit(QString::number(start.frameCount), "frameCount", this);
  inputForm->addRow(QStringLiteral("Total Frames in\nfinal sequence:"), frameCount_);
  singleFrame_ = new QCheckBox(QStringLiteral("Use Single Frame For Entire Clip"));
  singleFrame_->setObjectName("singleFrame");
  singleFrame_->setChecked(start.singleFrame);
  inputForm->addRow(singleFrame_);
  precision_ = new QComboBox;
  precision_->setObjectName("precision");
  // Entries go in table order, so the row number is the index stored in precisionIndex; the format
  // list follows kTargaFormats in the same way.
  for (const char *entry : kPrecisionEntries) precision_->addItem(QString::fromUtf8(entry));
  // Has to come after the entries are added: an empty list cannot hold the index and would end up
  // on its first entry.
  precision_->setCurrentIndex(start.precisionIndex);
  inputForm->addRow(QStringLiteral("Precision:"), precision_);

  auto *video = new QGroupBox(QStringLiteral("Elementary Video Stream Information"));
  auto *videoForm = new QFormLayout(video);
  bitRate_ = digitsEdit(QString::number(start.bitRate), "bitRate", this);
  auto *rateRow = new QHBoxLayout;
  rateRow->addWidget(bitRate_, 1);
  rateRow->addWidget(new QLabel(QStringLiteral("bps")));
  videoForm->addRow(QStringLiteral("Video Stream Bitrate:"), rateRow);
  pid_ = digitsEdit(QString::number(start.pid), "pid", this);
  videoForm->addRow(QStringLiteral("Video Stream PID:"), pid_);
  format_ = new QComboBox;
  format_->setObjectName("format");
  for (const TargaFormat &format : kTargaFormats) format_->addItem(QString::fromUtf8(format.label));
  format_->setCurrentIndex(start.formatIndex);
  format_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  videoForm->addRow(QStringLiteral("Desired Format:"), format_);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Ok leads to the accept below, which may refuse to close the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &TargaInfoDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TargaInfoDialog::reject);

  auto *layout = new QVBoxLayout(this);
  auto *groups = new QHBoxLayout;
  groups->addWidget(input, 1);
  groups->addWidget(video, 1);
  layout->addLayout(groups);
  layout->addWidget(buttons);
}

// Either all the edited values are stored or none: a failed check returns before the first
// assignment to values_.
void TargaInfoDialog::accept() {
  const TargaInfoFields fields{pid_->text().toStdString(), frameCount_->text().toStdString(),
                               bitRate_->text().toStdString()};
  if (auto message = checkTargaInfo(fields)) {
    ui_.tell(*message);
    // The field that failed takes the focus, in the order the checks run.
    QLineEdit *failing = checkTargaPid(fields.pid) ? pid_
                         : checkIntegerRange(fields.frameCount, kMinTargaFrames, kMaxTargaFrames)
                             ? frameCount_
                             : bitRate_;
    failing->setFocus();
    // With the whole text selected, typing replaces the rejected entry.
    failing->selectAll();
    return;
  }
  // The parse results are dereferenced without a test, relying on the checks above having refused
  // any text that does not parse. Whoever loosens those checks must keep that true.
  values_.pid = *parseUnsigned(fields.pid);
  values_.frameCount = *parseInteger(fields.frameCount);
  values_.bitRate = *parseInteger(fields.bitRate);
  values_.formatIndex = format_->currentIndex();
  values_.precisionIndex = precision_->currentIndex();
  values_.singleFrame = singleFrame_->isChecked();
  // The base class closes the dialog with the accepted result; an unqualified call would recurse
  // into this method.
  QDialog::accept();
}

}  // namespace plexwright
