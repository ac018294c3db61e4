// Generate Transport from the main window: a project made through the wizard, the progress dialog
// driven by its buttons (Start, then OK), and a stream ffprobe reads.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/cleft_view.h"
#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/new_program_wizard.h"
#include "shell/plexwright_app.h"
#include "shell/progress_window.h"
#include "shell_test_support.h"
#include "test_command.h"

using namespace plexwright;
using namespace plexwright::test;

namespace {

struct Session {
  ShellEnvironment environment;
  Recorder recorder;
  PlexwrightApp app;
  QString output;
  Session() : output(environment.current() + "show.mpg") {
    recorder.attach(app.ui);
    app.start({"plexwright", "--no-splash"});
    recorder.files.push_back(output.toStdString());
    app.frame()->runCommand(kCmdNewProject);
  }
  // One Program with the 480i video and the AC-3 audio, through the wizard.
  void addVideoAndAudio() {
    recorder.files.push_back(environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString());
    recorder.files.push_back(environment.fixtureCopy("audio_48k.ac3", "sound.ac3").toStdString());
    app.ui.hooks.dialogScript.push_back([](QDialog &dialog) {
      auto &wizard = static_cast<CNewProgramWizard &>(dialog);
      wizard.next();
      wizard.page2()->addButton()->click();
      wizard.page2()->addButton()->click();
      wizard.next();
      wizard.button(QWizard::FinishButton)->click();
    });
    app.frame()->runCommand(kCmdInsertProgram);
    recorder.messages.clear();
  }
};

// Presses the progress dialog's buttons as a person would: Start once it asks for it, OK at the
// end, or Cancel at the first status that begins with `cancelAt`.
class Presser : public QObject {
 public:
  Presser(PlexwrightApp &app, QString cancelAt = {}) : app_(app), cancelAt_(std::move(cancelAt)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &Presser::look);
    timer_.start();
  }
  QStringList statuses;
  bool mainWindowDisabled = false;

 private:
  void look() {
    ProgressWindow *window = app_.ui.progressWindow();
    if (!window || !window->isVisible()) return;
    mainWindowDisabled = mainWindowDisabled || !app_.frame()->isEnabled();
    const QString status = window->statusLabel()->text();
    if (statuses.isEmpty() || statuses.last() != status) statuses << status;
    if (!cancelAt_.isEmpty() && status.startsWith(cancelAt_)) {
      window->cancelButton()->click();
      cancelAt_.clear();
    } else if (window->pauseButton()->text() == "&Start" && !started_) {
      started_ = true;
      window->pauseButton()->click();
    } else if (window->cancelButton()->text() == "&OK") {
      window->cancelButton()->click();
    }
  }
  PlexwrightApp &app_;
  QString cancelAt_;
  QTimer timer_;
  bool started_ = false;
};

}  // namespace

class GenerateTest : public QObject {
  Q_OBJECT
 private slots:
  void startThenOkWritesAStreamFfprobeReads();
  void cancelBeforeStartTouchesNothing();
  void sameStreamAsTheCommandLine();
};

void GenerateTest::startThenOkWritesAStreamFfprobeReads() {
  Session session;
  session.addVideoAndAudio();
  Presser presser(session.app);
  QVERIFY(session.app.frame()->runCommand(kCmdGenerateTransport));
  QCOMPARE(int(session.app.lastRun().outcome), int(GenerateOutcome::Complete));
  QVERIFY(presser.mainWindowDisabled);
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

QTEST_MAIN(GenerateTest)
#include "shell_generate_test.moc"
