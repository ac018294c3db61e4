// Generate Transport from the main window: a project made through the wizard, the progress dialog
// driven by its buttons (Start, then OK), and a stream ffprobe reads.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "generate/encoder_library.h"
#include "shell/animation_label.h"
#include "shell/cleft_view.h"
#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/new_program_wizard.h"
#include "shell/plexwright_app.h"
#include "shell/progress_window.h"
#include "shell/targa_info_dialog.h"
#include "shell_test_support.h"
#include "test_command.h"

using namespace plexwright;
using namespace plexwright::test;

namespace {

// Members are built from top to bottom and destroyed in reverse, so the order matters: the
// environment must exist before `output` is derived from its directory, and the recorder hooked
// into `app.ui` has to outlive the app.
struct Session {
  ShellEnvironment environment;
  Recorder recorder;
  PlexwrightApp app;
  QString output;
  Session() : output(environment.current() + "show.mpg") {
    recorder.attach(app.ui);
    // The recorder is attached before `start` so that a message raised while starting is caught
    // too, and the answer for the file dialog is queued before New Project runs, because the
    // command asks for the output file while it is running.
    app.start({"plexwright", "--no-splash"});
    recorder.files.push_back(output.toStdString());
    app.frame()->runCommand(kCmdNewProject);
  }
  // One Program with the 480i video and the AC-3 audio, through the wizard.
  void addVideoAndAudio() {
    // The two answers are taken from the front of the list, one for each click on Add, so they
    // must be queued in the order of the clicks: the video first, the audio second.
    recorder.files.push_back(environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString());
    recorder.files.push_back(environment.fixtureCopy("audio_48k.ac3", "sound.ac3").toStdString());
    // The script has to be in place before Insert Program runs, because it works the wizard while
    // that command is still waiting on it. It goes from the first page to the second, adds both
    // files there, and finishes from the third without changing anything on it.
    app.ui.hooks.dialogScript.push_back([](QDialog &dialog) {
      auto &wizard = static_cast<CNewProgramWizard &>(dialog);
      wizard.next();
      wizard.page2()->addButton()->click();
      wizard.page2()->addButton()->click();
      wizard.next();
      wizard.button(QWizard::FinishButton)->click();
    });
    app.frame()->runCommand(kCmdInsertProgram);
    // Whatever was said while the project was built is dropped, so a test can check the messages
    // of the run alone. `cancelBeforeStartTouchesNothing` relies on this when it expects an empty
    // list.
    recorder.messages.clear();
  }
};

// Presses the progress dialog's buttons as a person would: Start once it asks for it, OK at the
// end, or Cancel at the first status that begins with `cancelAt`.
class Presser : public QObject {
 public:
  // `runCommand(kCmdGenerateTransport)` returns only after the dialog is done, so the buttons are
  // pressed from a timer that fires inside the command's event loop. A Presser must therefore be
  // created before the command is run; one made afterwards would come too late.
  Presser(PlexwrightApp &app, QString cancelAt = {}) : app_(app), cancelAt_(std::move(cancelAt)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &Presser::look);
    timer_.start();
  }
  // Only changes are kept, so a status seen on many ticks in a row stands here once. One that
  // comes and goes between two ticks is missed, which is why the tests look for a lasting status
  // or for the last one.
  QStringList statuses;
  // The animations' frames (video, audio, multiplex) while the dialog waits for Start.
  QList<int> framesAtStart;
  // It starts as true so that a run whose OK button was not seen fails the check for a disabled
  // Pause, instead of passing by default.
  bool pauseEnabledBesideOk = true;
  bool mainWindowDisabled = false;
  bool closedDuringRun = false;  // the main window may not be closed under a run

 private:
  // At most one button is pressed on a tick, and the order of the branches decides which: a wanted
  // cancel comes before Start, and Start before OK.
  void look() {
    ProgressWindow *window = app_.ui.progressWindow();
    // Ticks also arrive before the dialog exists and after it has been hidden, and there is
    // nothing to press then.
    if (!window || !window->isVisible()) return;
    if (!app_.frame()->isEnabled()) {
      mainWindowDisabled = true;
      // `close()` returns whether the window really closed, so each tick tries the forbidden
      // thing. The result sticks: once a close has succeeded, the left side is true and `close()`
      // is not called again.
      closedDuringRun = closedDuringRun || app_.frame()->close();
    }
    const QString status = window->statusLabel()->text();
    if (statuses.isEmpty() || statuses.last() != status) statuses << status;
    // With `cancelAt` set to "Click Start" this matches while the button still reads "&Start", so
    // the run is cancelled instead of started. The test for an empty prefix is needed because
    // `startsWith` accepts an empty one.
    if (!cancelAt_.isEmpty() && status.startsWith(cancelAt_)) {
      window->cancelButton()->click();
      cancelAt_.clear();
    } else if (window->pauseButton()->text() == "&Start" && !started_) {
      // The flag is set before the click, so a tick that comes in while the click is still being
      // handled cannot press Start a second time.
      started_ = true;
      for (AnimationClip clip : {AnimationClip::Video, AnimationClip::Audio, AnimationClip::Multiplex})
        framesAtStart << window->animation(clip)->frame();
      window->pauseButton()->click();
    } else if (window->cancelButton()->text() == "&OK") {
      // The Cancel button turns into OK when the run ends, so its text tells the two apart. The
      // state of Pause is read before the click, while the dialog is still showing the finished
      // run.
      pauseEnabledBesideOk = window->pauseButton()->isEnabled();
      window->cancelButton()->click();
    }
  }
  PlexwrightApp &app_;
  QString cancelAt_;
  QTimer timer_;
  bool started_ = false;
};

}  // namespace

// Each private slot is a test and builds a Session of its own, so the order in which they run
// makes no difference. The one thing shared between them, the `framesAdded` counter, is reset by
// the test that reads it.
class GenerateTest : public QObject {
  Q_OBJECT
 private slots:
  void startThenOkWritesAStreamFfprobeReads();
  void cancelBeforeStartTouchesNothing();
  void sameStreamAsTheCommandLine();
  void pauseAndCancelWhileEncoding();
  void renamedRootIsTheOutput();
  void secondRunStartsAfreshAndOkStandsAlone();
  void savedProjectRunsInABatchWithTheSameBytes();
  void summaryBoxInforms();
  void unopenableLogIsReportedOnce();
};

void GenerateTest::secondRunStartsAfreshAndOkStandsAlone() {
  Session session;
  session.addVideoAndAudio();
  for (int run = 0; run < 2; ++run) {
    // Each run needs a new Presser: `started_` is never reset, so one kept from the first run
    // would not press Start in the second, and the dialog would wait for ever.
    Presser presser(session.app);
    QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
    QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
    // Every animation at its first picture when the dialog opens, the last run's end not kept.
    QCOMPARE(presser.framesAtStart, QList<int>({1, 1, 1}));
    // The run is over: beside OK, Pause has nothing left to pause.
    QVERIFY(!presser.pauseEnabledBesideOk);
    // The finished run left its animations on their last pictures.
    QCOMPARE(session.app.ui.progressWindow()->animation(AnimationClip::Multiplex)->frame(), 7);
  }
  QVERIFY(session.app.ui.progressWindow()->pauseButton()->isEnabled() ||
          !session.app.ui.progressWindow()->isVisible());
}

void GenerateTest::savedProjectRunsInABatchWithTheSameBytes() {
  Session session;
  // A video stream, a repeated 720x480 Targa with its own settings and an AC-3 stream, termination
  // on: every kind of option a dialog sets.
  std::string targa(18, '\0');
  // These are fields of the Targa header: type 2 is an uncompressed true-colour image, offsets 12
  // to 15 hold width and height with the low byte first, and offset 16 the bits of a pixel. 720 is
  // 2 * 256 + 208, so it is stored as 208, 2; 480 is stored as 224, 1.
  targa[2] = 2;
  targa[12] = static_cast<char>(720 & 0xFF);
  targa[13] = static_cast<char>(720 >> 8);
  targa[14] = static_cast<char>(480 & 0xFF);
  targa[15] = static_cast<char>(480 >> 8);
  targa[16] = 24;
  // Three bytes for each pixel, 1,036,800 in all. The first repeats every 251 pixels, which does
  // not divide the row length, so the second row starts at 720 % 251 = 218 and the picture is not
  // made of equal rows.
  for (int i = 0; i < 720 * 480; ++i) targa += std::string{char(i % 251), char(i / 720), char(90)};
  writeFile(session.environment.current() + "still00000.tga", targa);
  session.recorder.files.push_back(
      session.environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString());
  session.recorder.files.push_back((session.environment.current() + "still00000.tga").toStdString());
  session.recorder.files.push_back(
      session.environment.fixtureCopy("audio_48k.ac3", "sound.ac3").toStdString());
  session.app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
    auto &wizard = static_cast<CNewProgramWizard &>(dialog);
    wizard.next();
    wizard.page2()->addButton()->click();
    // Adding the Targa opens a dialog of its own from within the wizard's click. Its script is
    // therefore queued here, between the click for the video and the one for the Targa.
    session.app.ui.hooks.dialogScript.push_back([](QDialog &info) {
      auto &targaInfo = static_cast<TargaInfoDialog &>(info);
      targaInfo.singleFrameBox()->setChecked(true);
      targaInfo.frameCountEdit()->setText("90");
      targaInfo.bitRateEdit()->setText("12000000");
      targaInfo.pidEdit()->setText("120");
      targaInfo.accept();
    });
    wizard.page2()->addButton()->click();
    wizard.page2()->addButton()->click();
    wizard.next();
    wizard.page3()->terminationOn()->click();
    wizard.button(QWizard::FinishButton)->click();
  });
  QVERIFY(session.app.frame()->runCommand(kCmdInsertProgram));
  // A file that was refused while adding would be absent from both streams, and the comparison of
  // their bytes would still succeed. Counting the Elements first rules that out.
  QCOMPARE(session.app.frame()->leftView()->topLevelItem(0)->child(0)->childCount(), 3);
  session.recorder.messages.clear();

  const QString project = session.environment.current() + "show.pwp";
  session.recorder.files.push_back(project.toStdString());
  QVERIFY(session.app.frame()->runCommand(kCmdSave));
  QVERIFY(QFileInfo(project).size() > 0);
  {
    Presser presser(session.app);
    QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  }
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
  QCOMPARE(session.app.lastRun().terminate, 1);

  const QString batch = session.environment.current() + "batch.mpg";
  const plextest::CommandResult cli = plextest::runCommand(
      std::string(PLEXWRIGHT_BINARY_DIR "/tools/plexwright-cli/plexwright-cli generate --project '") +
      project.toStdString() + "' -o '" + batch.toStdString() + "' 2>&1");
  QVERIFY2(cli.status == 0, cli.output.c_str());
  const std::string window = readFile(session.output);
  // Two empty or very short files could be equal as well, so the window's stream must first be
  // longer than a hundred transport packets of 188 bytes, which is 18,800 bytes.
  QVERIFY(window.size() > 188 * 100);
  QVERIFY2(window == readFile(batch), cli.output.c_str());

  // Without -o the batch writes where the project says, the window's own output.
  QVERIFY(QFile::remove(session.output));
  // The window's file has just been removed, so what is read from that path afterwards can only
  // have been written by this second batch run.
  const plextest::CommandResult own = plextest::runCommand(
      std::string(PLEXWRIGHT_BINARY_DIR "/tools/plexwright-cli/plexwright-cli generate --project '") +
      project.toStdString() + "' 2>&1");
  QVERIFY2(own.status == 0, own.output.c_str());
  QVERIFY(readFile(session.output) == window);

  // The skip comes after the comparisons, so a machine without ffprobe still checks that the bytes
  // are the same.
  if (!plextest::haveTool("ffprobe")) QSKIP("ffprobe is not installed");
  const plextest::CommandResult probe = plextest::runCommand(
      "ffprobe -v error -show_entries stream=codec_name,id -of csv=p=0 '" + batch.toStdString() + "'");
  QCOMPARE(probe.status, 0);
  QVERIFY2(probe.output.find("0x78") != std::string::npos, probe.output.c_str());  // the Targa's PID 120
  QVERIFY2(probe.output.find("ac3") != std::string::npos, probe.output.c_str());
}

void GenerateTest::summaryBoxInforms() {
  Session session;
  session.addVideoAndAudio();
  session.app.ui.hooks.message = nullptr;  // the real boxes from here on
  QStringList boxes;
  // No `QMessageBox::Icon` has the value -1, so the last check fails if the script was not run.
  int icon = -1;
  session.app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
    auto &box = static_cast<QMessageBox &>(dialog);
    boxes << box.text();
    icon = box.icon();
    box.accept();
  });
  Presser presser(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
  QCOMPARE(boxes.size(), 1);
  QVERIFY(boxes[0].startsWith("Stream " + session.output + " Complete"));
  QCOMPARE(icon, int(QMessageBox::Information));
}

void GenerateTest::unopenableLogIsReportedOnce() {
  Session session;
  session.addVideoAndAudio();
  // Every entry of a verbose run goes to the log, which cannot be opened: a folder has its name.
  QVERIFY(QDir(session.environment.current()).mkdir("showPW.log"));
  session.app.verboseMessaging = true;
  Presser presser(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  int logBoxes = 0;
  for (const std::string &message : session.recorder.messages)
    logBoxes += QString::fromStdString(message).startsWith("Couldn't open log file: ");
  QCOMPARE(logBoxes, 1);
  // The next run tells it again, once.
  session.recorder.messages.clear();
  // The first Presser is still alive but has used up its start, so the second run needs another
  // one to press Start. Both are ticking by the end of that run, and either may be the one that
  // presses OK.
  Presser again(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  logBoxes = 0;
  for (const std::string &message : session.recorder.messages)
    logBoxes += QString::fromStdString(message).startsWith("Couldn't open log file: ");
  QCOMPARE(logBoxes, 1);
}

void GenerateTest::startThenOkWritesAStreamFfprobeReads() {
  Session session;
  session.addVideoAndAudio();
  Presser presser(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
  QVERIFY(presser.mainWindowDisabled);
  QVERIFY(!presser.closedDuringRun);
  QVERIFY(session.app.frame()->isVisible());
  QVERIFY(session.app.frame()->isEnabled());
  QVERIFY(!session.app.ui.progressWindow()->isVisible());
  QVERIFY(presser.statuses.contains("Click Start to Begin Encoding..."));
  // The last status before OK: success, or success with the library's warnings in the run log.
  const QString last = presser.statuses.last();
  QVERIFY2(last == "Encoding Completed Successfully!" || last == "Done. See showPW.log for warnings.",
           qPrintable(presser.statuses.join(" / ")));
  QCOMPARE(session.app.ui.progressWindow()->percentLabel()->text(), QString("100%"));
  QVERIFY(!session.recorder.messages.empty());
  QVERIFY(QString::fromStdString(session.recorder.messages.back())
              .startsWith("Stream " + session.output + " Complete"));
  // Zero is divisible by 188 too, so the size is tested for being above zero before it is tested
  // for whole transport packets.
  QVERIFY(QFileInfo(session.output).size() > 0);
  QCOMPARE(QFileInfo(session.output).size() % 188, 0);
  if (!plextest::haveTool("ffprobe")) QSKIP("ffprobe is not installed");
  const plextest::CommandResult probe = plextest::runCommand(
      "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + session.output.toStdString() + "'");
  QCOMPARE(probe.status, 0);
  QVERIFY2(probe.output.find("mpeg2video") != std::string::npos, probe.output.c_str());
  QVERIFY2(probe.output.find("ac3") != std::string::npos, probe.output.c_str());
}

void GenerateTest::cancelBeforeStartTouchesNothing() {
  Session session;
  session.addVideoAndAudio();
  // The prefix matches "Click Start to Begin Encoding...", the status in which the dialog waits,
  // so Cancel is pressed before anything is encoded. That outcome has a value of its own, apart
  // from `Cancelled`, which a run stopped midway gives.
  Presser presser(session.app, "Click Start");
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::CancelledBeforeStart));
  QVERIFY(!QFile::exists(session.output));
  QVERIFY(session.app.frame()->isEnabled());
  QVERIFY(session.recorder.messages.empty());
}

void GenerateTest::sameStreamAsTheCommandLine() {
  Session session;
  session.addVideoAndAudio();
  Presser presser(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
  const QString cliOutput = session.environment.current() + "cli.mpg";
  // The command line is given the same two copies in the order the wizard added them, video and
  // then audio. Single quotes keep a path with spaces together, and `2>&1` puts the error text
  // into the output that a failed check prints.
  const std::string command =
      std::string(PLEXWRIGHT_BINARY_DIR "/tools/plexwright-cli/plexwright-cli generate -o '") +
      cliOutput.toStdString() + "' '" + session.environment.current().toStdString() + "clip.mpv' '" +
      session.environment.current().toStdString() + "sound.ac3' 2>&1";
  const plextest::CommandResult cli = plextest::runCommand(command);
  QVERIFY2(cli.status == 0, cli.output.c_str());
  const std::string window = readFile(session.output);
  QVERIFY(!window.empty());
  QVERIFY(window == readFile(cliOutput));
}

namespace {

// An encoder that takes every frame at once and writes nothing: the run's Targa loop without the
// cost of encoding.
int framesAdded = 0;
EncoderLibrary instantEncoder() {
  // The braces value-initialise the struct, so an entry that is not assigned below is at its
  // default and not left undefined.
  EncoderLibrary library{};
  library.create = [](const char *) { return true; };
  library.convertTgaBufferToYuv = [](const uint8_t *, uint8_t **, int32_t) {};
  library.isReady = [] { return true; };
  library.addFrame = [](uint8_t **) { ++framesAdded; };
  library.close = [] {};
  // The size reported here has to be that of the Targa which `pauseAndCancelWhileEncoding` writes,
  // 64x48.
  library.frameSize = [](int32_t *width, int32_t *height) {
    *width = 64;
    *height = 48;
    return true;
  };
  return library;
}

}  // namespace

void GenerateTest::pauseAndCancelWhileEncoding() {
  Session session;
  session.app.encoder = instantEncoder();
  framesAdded = 0;
  // A repeated 64x48 Targa of 30 frames.
  std::string targa(18, '\0');
  targa[2] = 2;
  // Both sizes are below 256, so the high bytes at offsets 13 and 15 stay zero. The pixels take 64
  // * 48 * 3 = 9216 bytes.
  targa[12] = 64;
  targa[14] = 48;
  targa[16] = 24;
  targa.append(64 * 48 * 3, '\x60');
  writeFile(session.environment.current() + "still.tga", targa);
  session.recorder.files.push_back((session.environment.current() + "still.tga").toStdString());
  session.app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
    auto &wizard = static_cast<CNewProgramWizard &>(dialog);
    wizard.next();
    session.app.ui.hooks.dialogScript.push_back([](QDialog &info) {
      static_cast<TargaInfoDialog &>(info).singleFrameBox()->setChecked(true);
      static_cast<TargaInfoDialog &>(info).formatList()->setCurrentIndex(26);  // 64x48 has no standard one
      info.accept();
    });
    wizard.page2()->addButton()->click();
    wizard.next();
    wizard.button(QWizard::FinishButton)->click();
  });
  session.app.frame()->runCommand(kCmdInsertProgram);
  session.recorder.messages.clear();

  // Start; pause at the third frame; unpause once the dialog asks for it; cancel at the sixth.
  enum { WaitStart, WaitThird, Paused, WaitSixth, Done } step = WaitStart;
  int framesWhilePaused = -1;
  QString pauseText;
  QStringList seen;
  QTimer presser;
  // With an interval of 0 the timer fires whenever the event loop has nothing else to do. The
  // steps wait for a given frame number, which a slower timer could skip with an encoder that
  // takes frames at once.
  presser.setInterval(0);
  connect(&presser, &QTimer::timeout, this, [&] {
    ProgressWindow *window = session.app.ui.progressWindow();
    if (!window || !window->isVisible()) return;
    const QString status = window->statusLabel()->text();
    if (seen.isEmpty() || seen.last() != status) seen << status;
    switch (step) {
      case WaitStart:
        if (window->pauseButton()->text() == "&Start") {
          window->pauseButton()->click();
          step = WaitThird;
        }
        break;
      case WaitThird:
        if (status == "Encoding 3 of 30 frames...") {
          window->pauseButton()->click();
          step = Paused;
        }
        break;
      case Paused:
        if (status == "Press Unpause When Ready...") {
          pauseText = window->pauseButton()->text();
          framesWhilePaused = framesAdded;
          window->pauseButton()->click();
          step = WaitSixth;
        }
        break;
      case WaitSixth:
        if (status == "Encoding 6 of 30 frames...") {
          window->cancelButton()->click();
          step = Done;
        }
        break;
      case Done:
        break;
    }
  });
  presser.start();
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  presser.stop();
  QVERIFY2(pauseText == "&Unpause", qPrintable(seen.join(" / ")));
  // The third frame may or may not have been handed over when the pause takes hold, so both 2 and
  // 3 are right. The starting value of -1 fails here if the pause was never reached.
  QVERIFY(framesWhilePaused >= 2 && framesWhilePaused <= 3);
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Cancelled));
  QVERIFY(framesAdded < 30);
  QCOMPARE(session.app.ui.progressWindow()->pauseButton()->text(), QString("&Pause"));
  QVERIFY(session.app.frame()->isEnabled());
}

void GenerateTest::renamedRootIsTheOutput() {
  Session session;
  session.addVideoAndAudio();
  const QString renamed = session.environment.current() + "renamed.mpg";
  // The root's text is the output path, so changing it redirects the run. The checks below want
  // the stream under the new name and nothing under the one chosen for New Project.
  session.app.frame()->leftView()->topLevelItem(0)->setText(0, renamed);  // as an edit commits it
  Presser presser(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
  QVERIFY(QFileInfo(renamed).size() > 0);
  QVERIFY(!QFile::exists(session.output));
  // The settings remember the output of the run.
  QCOMPARE(QString::fromStdString(session.app.settings.outputFileName), QString("renamed.mpg"));
}

// The test class is declared in a .cpp file, so the meta-object code that moc makes for it has to
// be included here, after the class; without it the program does not link.
QTEST_MAIN(GenerateTest)
#include "shell_generate_test.moc"
