// The dialogs on their own: Targa Information and Audio frame Rate checks and messages, the
// Transport Stream Dialog's controls, GO question and checks, the Stream Extraction window, File
// Not found, the progress dialog's operations, and the file dialogs' filters.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "shell/animation_label.h"
#include "shell/audio_frame_rate_dialog.h"
#include "shell/extraction_progress_window.h"
#include "shell/file_filter.h"
#include "shell/file_not_found_dialog.h"
#include "shell/progress_window.h"
#include "shell/qt_ui.h"
#include "shell/targa_info_dialog.h"
#include "shell/transport_stream_dialog_box.h"
#include "shell_test_support.h"

using namespace plexwright;
using namespace plexwright::test;

namespace {

// Operates the shell's dialogs as a user would, by filling fields and clicking buttons, then
// compares texts, results and returned values. Where a dialog asks or complains, a Recorder
// attached to its QtUi supplies the answer and keeps the message, so answers are loaded before the
// click that needs them. Dialogs are opened with show and not exec, so control comes straight back
// and a refused accept shows as a dialog that is still visible. Later tests work through QtUi's
// own windows, and the last one checks the filter conversion without a window.
TargaInfoValues targaStart() {
  TargaInfoValues start;
  start.fileName = "shot0001.tga";
  start.imageType = "Uncompressed RGB";
  start.width = 1920;
  start.height = 1080;
  start.bitsPerPixel = 24;
  start.pid = 33;
  start.formatIndex = 5;
  return start;
}

// Sets the paths and the insert PIDs. The PIDs to extract and the two extract flags keep the
// struct's defaults, which the tests below count on: the groups start switched off, and a case
// that needs a bad PID sets it itself.
TransportStreamValues streamStart() {
  TransportStreamValues start;
  start.videoPath = "/clips/show.vbs";
  start.audioPath = "/clips/show.ac3";
  start.videoInsertPid = 33;
  start.audioInsertPid = 36;
  return start;
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data isn't a test: it
// supplies the rows for the slot of the same name, which then runs once per row.
class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void targaInformationShowsStartValues();
  void targaInformationChecks_data();
  void targaInformationChecks();
  void audioFrameRateChecks_data();
  void audioFrameRateChecks();
  void transportStreamGroupsStartDisabled();
  void transportStreamGoQuestion();
  void transportStreamPidCheckWithGroupOff();
  void transportStreamGoReturnsFields();
  void extractionWindowLoops();
  void fileNotFoundDialog();
  void progressDialogOperations();
  void fileFilters();
};

void DialogsTest::targaInformationShowsStartValues() {
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  TargaInfoDialog dialog(targaStart(), ui);
  QCOMPARE(dialog.windowTitle(), QString("Targa Information"));
  QCOMPARE(dialog.findChild<QLabel *>("fileName")->text(), QString("shot0001.tga"));
  QCOMPARE(dialog.findChild<QLabel *>("imageType")->text(), QString("Uncompressed RGB"));
  QCOMPARE(dialog.findChild<QLabel *>("width")->text(), QString("1920"));
  // Frame count and bit rate aren't set by targaStart, so these two are the defaults of
  // TargaInfoValues.
  QCOMPARE(dialog.frameCountEdit()->text(), QString("30"));
  QCOMPARE(dialog.bitRateEdit()->text(), QString("30000000"));
  QCOMPARE(dialog.pidEdit()->text(), QString("33"));
  QCOMPARE(dialog.formatList()->count(), 27);
  // formatIndex counts from 0, so 5 selects the sixth entry. The precision list works the same
  // way: index 4 is the entry numbered 5.
  QCOMPARE(dialog.formatList()->currentText(), QString("1080_Interlaced__30fps_16x9  (ATSC)"));
  QCOMPARE(dialog.precisionList()->itemText(4), QString("5: Use Every Fifth Frame"));
  QVERIFY(!dialog.singleFrameBox()->isChecked());
  // Digits only.
  QTest::keyClicks(dialog.pidEdit(), "x-1");
  QCOMPARE(dialog.pidEdit()->text(), QString("331"));
}

// An empty message marks a row that must be accepted; the other rows name the one message
// expected. Apart from the row with three bad fields, a failing row has a single bad field, so the
// message can be tied to it.
void DialogsTest::targaInformationChecks_data() {
  QTest::addColumn<QString>("pid");
  QTest::addColumn<QString>("frames");
  QTest::addColumn<QString>("rate");
  QTest::addColumn<QString>("message");
  QTest::newRow("good") << "40"
                        << "90"
                        << "20000000"
                        << "";
  QTest::newRow("empty pid") << ""
                             << "90"
                             << "20000000"
                             << "Please enter a positive integer.";
  // One below the minimum of 30. An empty field gets a different message from a number out of
  // range, as the next row shows.
  QTest::newRow("few frames") << "40"
                              << "29"
                              << "20000000"
                              << "Please enter an integer between 30 and 2000000000.";
  QTest::newRow("empty frames") << "40"
                                << ""
                                << "20000000"
                                << "Please enter an integer.";
  QTest::newRow("low rate") << "40"
                            << "90"
                            << "9999999"
                            << "Please enter an integer between 10000000 and 50000000.";
  // The three fields are bad here and one message is expected: the PID is checked first, and
  // checking stops at the first failure.
  QTest::newRow("pid first") << ""
                             << "1"
                             << "1"
                             << "Please enter a positive integer.";
  // This row and the next put each field on its upper and then its lower limit, which shows that
  // both ends belong to the range. 2000000000 still fits a 32-bit int.
  QTest::newRow("highest pid") << "8190"
                               << "2000000000"
                               << "50000000"
                               << "";
  QTest::newRow("lowest pid") << "16"
                              << "30"
                              << "10000000"
                              << "";
  // PIDs the stream keeps for itself, or that have no 13 bits, are refused in the dialog.
  QTest::newRow("pid 1") << "1"
                         << "90"
                         << "20000000"
                         << "Please enter an integer between 16 and 8190.";
  // A PID has 13 bits, so it can't go past 8191; 9000 would need 14.
  QTest::newRow("pid 9000") << "9000"
                            << "90"
                            << "20000000"
                            << "Please enter an integer between 16 and 8190.";
  // 8191 is the PID of null packets in a transport stream, which is why the range ends one below
  // it.
  QTest::newRow("pid 8191") << "8191"
                            << "90"
                            << "20000000"
                            << "Please enter an integer between 16 and 8190.";
}

void DialogsTest::targaInformationChecks() {
  QFETCH(QString, pid);
  QFETCH(QString, frames);
  QFETCH(QString, rate);
  QFETCH(QString, message);
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  TargaInfoDialog dialog(targaStart(), ui);
  dialog.pidEdit()->setText(pid);
  dialog.frameCountEdit()->setText(frames);
  dialog.bitRateEdit()->setText(rate);
  // The choices from here to the format list differ from the start values, so finding them in
  // values() shows that they were read from the controls.
  dialog.precisionList()->setCurrentIndex(2);
  dialog.singleFrameBox()->setChecked(true);
  dialog.formatList()->setCurrentIndex(11);
  // The dialog has to be visible before accept, or the check that refused input leaves it open
  // would have nothing to observe.
  dialog.show();
  dialog.accept();
  if (message.isEmpty()) {
    QVERIFY(recorder.messages.empty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.values().pid, pid.toUInt());
    QCOMPARE(dialog.values().frameCount, frames.toInt());
    QCOMPARE(dialog.values().bitRate, rate.toInt());
    QCOMPARE(dialog.values().precisionIndex, 2);
    QCOMPARE(dialog.values().formatIndex, 11);
    QVERIFY(dialog.values().singleFrame);
  } else {
    // Comparing the whole list also proves that no second message followed the first.
    QCOMPARE(recorder.messages, std::vector<std::string>{message.toStdString()});
    QVERIFY(dialog.isVisible());  // stays open
    // Rejected is the result a dialog has before it is finished, so this shows that accept didn't
    // go through, not that the dialog was cancelled.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
}

// The limits 1 and 65535 are those of a nonzero 16-bit number; 0 and 65536 lie just outside. Text
// that isn't a number fails before the range is looked at and so gets the other message.
void DialogsTest::audioFrameRateChecks_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("message");
  QTest::newRow("default") << "30"
                           << "";
  QTest::newRow("top") << "65535"
                       << "";
  QTest::newRow("zero") << "0"
                        << "Please enter an integer between 1 and 65535.";
  QTest::newRow("too big") << "65536"
                           << "Please enter an integer between 1 and 65535.";
  QTest::newRow("word") << "fast"
                        << "Please enter an integer.";
}

void DialogsTest::audioFrameRateChecks() {
  QFETCH(QString, text);
  QFETCH(QString, message);
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  // Built from default values, so the 30 checked below is the struct's own default.
  AudioFrameRateDialog dialog(AudioFrameRateValues{}, ui);
  QCOMPARE(dialog.windowTitle(), QString("Audio frame Rate"));
  QCOMPARE(dialog.rateEdit()->text(), QString("30"));
  dialog.rateEdit()->setText(text);
  dialog.show();
  dialog.accept();
  if (message.isEmpty()) {
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.values().frameRate, text.toInt());
  } else {
    QCOMPARE(recorder.messages, std::vector<std::string>{message.toStdString()});
    QVERIFY(dialog.isVisible());
  }
}

void DialogsTest::transportStreamGroupsStartDisabled() {
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  TransportStreamDialog dialog(streamStart(), ui);
  QCOMPARE(dialog.windowTitle(), QString("Transport Stream Dialog"));
  QCOMPARE(dialog.goButton()->text(), QString("GO"));
  // Both groups go through the same checks: with the extract box off, its PID, path, insert PID
  // and browse button are disabled.
  for (const TransportStreamDialog::Group *group : {&dialog.videoGroup(), &dialog.audioGroup()}) {
    QVERIFY(!group->extract->isChecked());
    QVERIFY(!group->pid->isEnabled() && !group->path->isEnabled() && !group->insertPid->isEnabled() &&
            !group->browse->isEnabled());
  }
  QCOMPARE(dialog.videoGroup().pid->text(), QString("33"));
  QCOMPARE(dialog.videoGroup().path->text(), QString("/clips/show.vbs"));
  QCOMPARE(dialog.audioGroup().extract->text(), QString("Extract the audio stream with PID"));
  // One click on the video box must enable the video group and leave the audio group as it was.
  dialog.videoGroup().extract->click();
  QVERIFY(dialog.videoGroup().pid->isEnabled() && dialog.videoGroup().browse->isEnabled());
  QVERIFY(!dialog.audioGroup().pid->isEnabled());
  // Browse: the save dialog's choice lands in the path edit.
  recorder.files = {std::string("/elsewhere/video.vbs")};
  // The file choice is already queued, so the click returns at once with the path filled in.
  dialog.videoGroup().browse->click();
  QCOMPARE(dialog.videoGroup().path->text(), QString("/elsewhere/video.vbs"));
  // The request carries the filter in its bar-separated form; turning that into Qt's form is a
  // separate step, tested in fileFilters.
  QCOMPARE(recorder.fileRequests.at(0).filter, std::string("Elementary Video Files (*.vbs)|*.vbs||"));
}

// With neither box ticked GO asks before it closes. Yes returns to the dialog so a box can be
// ticked, and No accepts it with nothing to extract.
void DialogsTest::transportStreamGoQuestion() {
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  TransportStreamDialog dialog(streamStart(), ui);
  dialog.show();
  recorder.answers = {MessageAnswer::Yes};
  dialog.goButton()->click();
  // Compared before the second click, because that click asks the question again and adds to the
  // list.
  QCOMPARE(recorder.messages,
           std::vector<std::string>{"Do you want to demux anything?  If you do, press \nYes, "
                                    "and enable the appropriate check box."});
  QVERIFY(dialog.isVisible());
  recorder.answers = {MessageAnswer::No};
  dialog.goButton()->click();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(!dialog.values().extractVideo && !dialog.values().extractAudio);
}

void DialogsTest::transportStreamPidCheckWithGroupOff() {
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  TransportStreamValues start = streamStart();
  // The audio box stays off in this test, yet its PID of 0 still stops GO: the range check doesn't
  // depend on the group being enabled.
  start.audioPid = 0;
  TransportStreamDialog dialog(start, ui);
  dialog.show();
  // Ticking the video box keeps GO from asking its question, so the range message is the only one
  // recorded.
  dialog.videoGroup().extract->click();
  dialog.goButton()->click();
  QCOMPARE(recorder.messages, std::vector<std::string>{"Please enter an integer between 1 and 65535."});
  QVERIFY(dialog.isVisible());
}

void DialogsTest::transportStreamGoReturnsFields() {
  QtUi ui;
  Recorder recorder;
  recorder.attach(ui);
  TransportStreamDialog dialog(streamStart(), ui);
  dialog.show();
  // The box is ticked first, which enables the fields and lets GO accept without a question.
  dialog.videoGroup().extract->click();
  dialog.videoGroup().pid->setText("481");
  dialog.videoGroup().insertPid->setText("100");
  dialog.videoGroup().path->setText("/out/film.m2v");
  dialog.goButton()->click();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  const TransportStreamValues values = dialog.values();
  QVERIFY(values.extractVideo);
  QCOMPARE(values.videoPid, 481);
  QCOMPARE(values.videoInsertPid, 100);
  // The path is split when the values are read: /out/film.m2v gives the name film.m2v and the
  // extension m2v, without the dot.
  QCOMPARE(values.videoName, std::string("film.m2v"));
  QCOMPARE(values.videoExtension, std::string("m2v"));
}

void DialogsTest::extractionWindowLoops() {
  QWidget owner;
  owner.resize(400, 300);
  owner.show();
  QtUi ui(&owner);
  QVERIFY(
      ui.openExtractionWindow(ExtractionClip::Audio, "Extracting Audio Stream.\nThis may take a while ..."));
  ExtractionProgressWindow *window = ui.extractionWindow();
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->windowTitle(), QString("Stream Extraction"));
  QCOMPARE(window->text(), QString("Extracting Audio Stream.\nThis may take a while ..."));
  QVERIFY(window->animation()->isPlaying());
  const int first = window->animation()->frame();
  // The animation advances from the event loop, which this macro keeps running while it polls for
  // up to two seconds. A plain comparison would see the same frame again.
  QTRY_VERIFY_WITH_TIMEOUT(window->animation()->frame() != first, 2000);
  // Frames of this clip are numbered from 1 to 6, not from 0.
  QVERIFY(window->animation()->frame() >= 1 && window->animation()->frame() <= 6);
  ui.closeExtractionWindow();
  // Closing clears the pointer held by QtUi, so window isn't used after this.
  QVERIFY(!ui.extractionWindow());
}

void DialogsTest::fileNotFoundDialog() {
  QtUi ui;
  // fileNotFound blocks until its dialog is answered, so both answers are queued beforehand and
  // used in order, one per call. The first accepts a new path and the second rejects.
  ui.hooks.dialogScript.push_back([](QDialog &shown) {
    static_cast<FileNotFoundDialog &>(shown).pathEdit()->setText("/cd2/shot0007.tga");
    shown.accept();
  });
  ui.hooks.dialogScript.push_back([](QDialog &shown) { shown.reject(); });
  QCOMPARE(ui.fileNotFound("/cd1/shot0007.tga"), std::optional<std::string>("/cd2/shot0007.tga"));
  // A rejected dialog gives an empty optional, which callers can tell apart from an accepted path.
  QCOMPARE(ui.fileNotFound("/cd1/shot0007.tga"), std::optional<std::string>());

  FileNotFoundDialog dialog("/cd1/shot0042.tga");
  QCOMPARE(dialog.windowTitle(), QString("File Not found"));
  QCOMPARE(dialog.findChild<QLabel *>("missingPath")->text(), QString("/cd1/shot0042.tga"));
  // The edit starts with the missing path, so a user can correct part of it instead of typing it
  // all.
  QCOMPARE(dialog.pathEdit()->text(), QString("/cd1/shot0042.tga"));
  QCOMPARE(dialog.findChild<QPushButton *>("continue")->text(), QString("Continue"));
  dialog.pathEdit()->setText("/cd2/shot0042.tga");
  dialog.show();
  dialog.findChild<QPushButton *>("continue")->click();
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(dialog.path(), QString("/cd2/shot0042.tga"));
}

void DialogsTest::progressDialogOperations() {
  QWidget mainWindow;
  mainWindow.show();
  QtUi ui(&mainWindow);
  QVERIFY(ui.openProgressDialog("Creating Transport..."));
  ProgressWindow &dialog = *ui.progressWindow();
  // The main window is disabled while the progress dialog is open, which blocks input to it
  // without a modal loop. The dialog is a window of its own and stays enabled.
  QVERIFY(!mainWindow.isEnabled());
  QVERIFY(dialog.isVisible() && dialog.isEnabled());
  QCOMPARE(dialog.windowTitle(), QString("Creating Transport..."));
  QCOMPARE(dialog.percentLabel()->text(), QString(" 0 %"));
  QCOMPARE(dialog.pauseButton()->text(), QString("&Pause"));
  QCOMPARE(dialog.cancelButton()->text(), QString("&Cancel"));
  QCOMPARE(dialog.bar()->maximum(), 100);
  ui.setProgressStatus("Multiplexing...");
  QCOMPARE(dialog.statusLabel()->text(), QString("Multiplexing..."));
  ui.setProgressBar(42, "42%");
  QCOMPARE(dialog.bar()->value(), 42);
  QCOMPARE(dialog.percentLabel()->text(), QString("42%"));
  ui.setProgressStep(1);
  QCOMPARE(dialog.step(), 1);
  ui.setProgressButtonText(ProgressButton::Pause, "&Start");
  ui.setProgressButtonText(ProgressButton::Cancel, "&OK");
  // The labels changed, but the clicks below still flip the pause state and set the cancel flag:
  // what the buttons do here doesn't depend on their text.
  QCOMPARE(dialog.pauseButton()->text(), QString("&Start"));
  QCOMPARE(dialog.cancelButton()->text(), QString("&OK"));
  // Pause flips, Cancel sets a flag that TakeCancel hands out once; the dialog stays.
  QVERIFY(!ui.progressPaused());
  dialog.pauseButton()->click();
  QVERIFY(ui.progressPaused());
  dialog.pauseButton()->click();
  QVERIFY(!ui.progressPaused());
  // Leaves the state paused, so the clear that follows has something to reset without another
  // click.
  dialog.pauseButton()->click();
  ui.clearProgressPause();
  QVERIFY(!ui.progressPaused());
  QVERIFY(!ui.takeProgressCancel());
  dialog.cancelButton()->click();
  // Taking the flag also clears it, so one click is reported once and the second call returns
  // false.
  QVERIFY(ui.takeProgressCancel());
  QVERIFY(!ui.takeProgressCancel());
  // Escape counts as Cancel. A plain QDialog would close on this key; here the flag is set and the
  // window stays visible, leaving it to the caller to end the run.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QVERIFY(ui.takeProgressCancel());
  QVERIFY(dialog.isVisible());
  // Animations: loop, stop where they are, stop on the last frame.
  AnimationLabel *video = dialog.animation(AnimationClip::Video);
  ui.setProgressAnimation(ProgressAnimation::Video, AnimationState::Looping);
  QVERIFY(video->isPlaying());
  ui.setProgressAnimation(ProgressAnimation::Video, AnimationState::Stopped);
  QVERIFY(!video->isPlaying());
  ui.setProgressAnimation(ProgressAnimation::Multiplex, AnimationState::Looping);
  // Unlike a plain stop, this one moves to the end of the clip, so the frame is 7 wherever the
  // loop had got to.
  ui.setProgressAnimation(ProgressAnimation::Multiplex, AnimationState::StoppedOnLastFrame);
  QVERIFY(!dialog.animation(AnimationClip::Multiplex)->isPlaying());
  QCOMPARE(dialog.animation(AnimationClip::Multiplex)->frame(), 7);
  ui.closeProgressDialog();
  QVERIFY(mainWindow.isEnabled());
  // The reference is used after the close, so the window may be hidden by then but not yet
  // deleted.
  QVERIFY(!dialog.isVisible());
}

void DialogsTest::fileFilters() {
  // The input lists pairs of name and patterns divided by bars, with a double bar at the end. Qt
  // takes a single text per filter, with its patterns in the parentheses.
  QCOMPARE(qtNameFilters("Transport Streams (*.mpg)|*.mpg||"), QStringList({"Transport Streams (*.mpg)"}));
  // Patterns inside the parentheses are divided by blanks for Qt, so the comma goes. *.* becomes *
  // because, taken literally, it would leave out names without a dot.
  QCOMPARE(
      qtNameFilters("First Targa File (*.tga)|*.tga|MPEG Video Files (*.vbs,*.mpv)|*.vbs;*.mpv|All Files "
                    "(*.*)|*.*||"),
      QStringList({"First Targa File (*.tga)", "MPEG Video Files (*.vbs *.mpv)", "All Files (*)"}));
  // The second name starts with a blank in the input, and the result has it trimmed.
  QCOMPARE(qtNameFilters("Elementary AC3 Files (*.ac3)|*.ac3| Elementary MPEG Audio Files (*.mpa)|*.mpa||"),
           QStringList({"Elementary AC3 Files (*.ac3)", "Elementary MPEG Audio Files (*.mpa)"}));
  // Of several suffixes the first is used, and its leading dot is dropped because Qt's default
  // suffix is given without one.
  QCOMPARE(qtDefaultSuffix(".ac3|.mpa"), QString("ac3"));
  QCOMPARE(qtDefaultSuffix("mpg"), QString("mpg"));
  QCOMPARE(qtDefaultSuffix(""), QString());
}

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "shell_dialogs_test.moc"
