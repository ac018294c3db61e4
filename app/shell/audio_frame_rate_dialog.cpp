/*
 * Asks for a frame rate and stays open until the text passes checkAudioFrameRate() or the user
 * cancels. values_ starts as the caller's values and takes the new rate only in accept(). Cancel
 * goes through reject(), which leaves it as it was.
 */
#include "shell/audio_frame_rate_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "project/field_checks.h"

namespace plexwright {

AudioFrameRateDialog::AudioFrameRateDialog(const AudioFrameRateValues &start, Ui &ui, QWidget *parent)
    : QDialog(parent), ui_(ui), values_(start) {
  setObjectName("AudioFrameRateDialog");
  setWindowTitle(QStringLiteral("Audio frame Rate"));
  auto *layout = new QVBoxLayout(this);
  auto *question = new QLabel(QStringLiteral(
      "What is the frame rate you would like to use in calculating the audio playback length?"));
  question->setWordWrap(true);
  layout->addWidget(question);
  edit_ = new QLineEdit(QString::number(start.frameRate));
  edit_->setObjectName("frameRate");
  layout->addWidget(edit_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &AudioFrameRateDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &AudioFrameRateDialog::reject);
  setMinimumWidth(320);
}

void AudioFrameRateDialog::accept() {
  const std::string text = edit_->text().toStdString();
  if (auto message = checkAudioFrameRate(text)) {
    // Returning without QDialog::accept() keeps the dialog open, with the refused text selected so
    // that typing replaces it.
    ui_.tell(*message);
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  // The dereference relies on the check above having turned down text that parseInteger() cannot
  // read.
  values_.frameRate = *parseInteger(text);
  QDialog::accept();
}

}  // namespace plexwright
