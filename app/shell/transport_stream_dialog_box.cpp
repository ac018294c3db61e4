/*
 * Puts a window on top of a state object and a set of rule functions that work on it. The widgets
 * hold no rules: each action copies the edit fields into state_ with readEdits, lets one rule
 * function work on state_, and, except for GO, writes the result back with showState. Video and
 * audio use the same code, told apart by a flag. Reading before and showing after is what keeps
 * typed text from being lost.
 */
#include "shell/transport_stream_dialog_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plexwright {

// The state is derived from the start values before any widget exists. It is then changed in place
// and reject restores nothing, so values() is meant to be read after the dialog was accepted.
TransportStreamDialog::TransportStreamDialog(const TransportStreamValues &start, Ui &ui, QWidget *parent)
    : QDialog(parent), ui_(ui), state_(openTransportStreamDialog(start)) {
  setObjectName("TransportStreamDialog");
  setWindowTitle(QStringLiteral("Transport Stream Dialog"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Please choose what you would like to do:")), 1);
  go_ = new QPushButton(QStringLiteral("GO"));
  go_->setObjectName("go");
  // Pressing Enter in one of the fields acts as GO.
  go_->setDefault(true);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName("cancel");
  top->addWidget(go_);
  top->addWidget(cancel);
  layout->addLayout(top);
  // Both groups must be built before showState and readEdits run, as these use the Group pointers,
  // which are null until makeGroup sets them.
  layout->addWidget(makeGroup(video_, true));
  layout->addWidget(makeGroup(audio_, false));
  connect(go_, &QPushButton::clicked, this, &TransportStreamDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TransportStreamDialog::reject);
  showState();
}

// Fills in the group's widget pointers and returns the box unparented; the caller's layout adopts
// it.
QWidget *TransportStreamDialog::makeGroup(Group &group, bool video) {
  auto *box = new QGroupBox(video ? QStringLiteral("Video") : QStringLiteral("Audio"));
  box->setObjectName(video ? "videoGroup" : "audioGroup");
  auto *grid = new QGridLayout(box);
  group.extract = new QCheckBox(video ? QStringLiteral("Extract the video stream with PID")
                                      : QStringLiteral("Extract the audio stream with PID"));
  group.pid = new QLineEdit;
  group.path = new QLineEdit;
  group.insertPid = new QLineEdit;
  group.browse = new QPushButton(QStringLiteral("Browse"));
  // Both groups use these same object names, so a lookup by name has to start from videoGroup or
  // audioGroup to find the right one.
  group.extract->setObjectName("extract");
  group.pid->setObjectName("pid");
  group.path->setObjectName("path");
  group.insertPid->setObjectName("insertPid");
  group.browse->setObjectName("browse");
  grid->addWidget(group.extract, 0, 0);
  grid->addWidget(group.pid, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("(Not currently auto-determined.  You must know this.)")), 1, 0,
                  1, 3);
  grid->addWidget(new QLabel(QStringLiteral("...to this file:")), 2, 0);
  grid->addWidget(group.path, 2, 1);
  grid->addWidget(group.browse, 2, 2);
  auto *insertText = new QLabel(
      video ? QStringLiteral("Then insert the video stream into your final Transport Stream with this PID:")
            : QStringLiteral("Then insert the audio stream into your final Transport Stream with this PID:"));
  insertText->setWordWrap(true);
  grid->addWidget(insertText, 3, 0);
  grid->addWidget(group.insertPid, 3, 1);
  group.path->setMinimumWidth(260);
  // Connected to clicked, not toggled: showState calls setChecked, which can emit toggled, and the
  // rule would then run again for a change the user did not make.
  connect(group.extract, &QCheckBox::clicked, this, [this, video] {
    // Without this, showState would put the older text from state_ back over what was just typed,
    // in both groups.
    readEdits();
    video ? toggleExtractVideo(state_) : toggleExtractAudio(state_);
    // The click has already flipped the box; this sets it to whatever the rule left in the state.
    showState();
  });
  connect(group.browse, &QPushButton::clicked, this, [this, video] {
    readEdits();
    video ? browseVideoPath(state_, ui_) : browseAudioPath(state_, ui_);
    showState();
  });
  return box;
}

// Copies raw text with no checks, from disabled fields too. The check boxes are left out, because
// the extract choice lives in state_ and changes through the toggle functions.
void TransportStreamDialog::readEdits() {
  state_.videoPidText = video_.pid->text().toStdString();
  state_.videoInsertPidText = video_.insertPid->text().toStdString();
  state_.videoPathText = video_.path->text().toStdString();
  state_.audioPidText = audio_.pid->text().toStdString();
  state_.audioInsertPidText = audio_.insertPid->text().toStdString();
  state_.audioPathText = audio_.path->text().toStdString();
}

// Makes the widgets match state_, overwriting the edits, so text typed since the last readEdits
// would be lost.
void TransportStreamDialog::showState() {
  const auto show = [](Group &group, bool extract, bool enabled, const std::string &pid,
                       const std::string &path, const std::string &insertPid) {
    group.extract->setChecked(extract);
    group.pid->setText(QString::fromStdString(pid));
    group.path->setText(QString::fromStdString(path));
    group.insertPid->setText(QString::fromStdString(insertPid));
    // The extract box is not in this list and stays usable; otherwise a disabled group could not
    // be switched on again. The casts give the braced list the single element type it needs.
    for (QWidget *control : {static_cast<QWidget *>(group.pid), static_cast<QWidget *>(group.path),
                             static_cast<QWidget *>(group.insertPid), static_cast<QWidget *>(group.browse)})
      control->setEnabled(enabled);
  };
  show(video_, state_.values.extractVideo, state_.videoGroupEnabled, state_.videoPidText,
       state_.videoPathText, state_.videoInsertPidText);
  show(audio_, state_.values.extractAudio, state_.audioGroupEnabled, state_.audioPidText,
       state_.audioPathText, state_.audioInsertPidText);
}

// Handles GO, whether clicked or triggered by Enter. The dialog closes only when pressGo answers
// Close; with any other result it stays open with the fields as the user typed them.
void TransportStreamDialog::accept() {
  readEdits();
  if (pressGo(state_, ui_) == GoResult::Close) QDialog::accept();
}

}  // namespace plexwright
