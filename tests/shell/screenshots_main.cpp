// Takes the screenshots of scripts/screenshots.sh: the main window with a project, the wizard's
// second page with rows, the Targa Information dialog and the progress dialog during a run.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "shell/cleft_view.h"
#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/new_program_wizard.h"
#include "shell/plexwright_app.h"
#include "shell/progress_window.h"
#include "shell/targa_info_dialog.h"
#include "shell_test_support.h"

using namespace plexwright;

namespace {

// Runs the shell through a scripted session and saves five widget pictures into outputDir along
// the way. File choices and dialog handlers are queued before the command or click that needs
// them, because the dialogs are answered from inside the commands. The transport run at the end is
// driven by a timer that watches the progress window and presses its buttons. The exit code says
// whether the picture during audio analysis was taken.
QString outputDir;

void save(QWidget &widget, const char *name) {
  const QString path = outputDir + "/" + name;
  if (widget.grab().save(path))
    std::printf("%s\n", qPrintable(path));
  else
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  outputDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(outputDir);
  // Absolute from here on, so a later change of working directory can't move the output.
  outputDir = QDir(outputDir).absolutePath();
  test::ShellEnvironment environment;
  test::Recorder recorder;
  PlexwrightApp app;
  recorder.attach(app.ui);
  app.ui.hooks.rejectUnscripted = false;
  app.start({"plexwright", "--no-splash"});
  app.frame()->resize(900, 560);

  // Consumed by the file dialogs of the two commands below: first the project's path, then the
  // wizard's inputs, so the order matters.
  recorder.files = {(environment.current() + "show.mpg").toStdString(),
                    environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString(),
                    environment.fixtureCopy("audio_48k.ac3", "sound.ac3").toStdString(),
                    environment.fixtureCopy("audio_48k.mp2", "voice.mpa").toStdString()};
  app.frame()->runCommand(kCmdNewProject);
  app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
    auto &wizard = static_cast<CNewProgramWizard &>(dialog);
    wizard.next();
    wizard.page2()->addButton()->click();
    wizard.page2()->addButton()->click();
    // The next click opens a further dialog while this handler is still running, so its answer is
    // queued just before that click.
    app.ui.hooks.dialogScript.push_back([](QDialog &rate) { rate.accept(); });
    wizard.page2()->addButton()->click();
    save(wizard, "wizard_page2.png");
    wizard.next();
    wizard.button(QWizard::FinishButton)->click();
  });
  app.frame()->runCommand(kCmdInsertProgram);

  CLeftView &tree = *app.frame()->leftView();
  tree.setCurrentItem(tree.topLevelItem(0)->child(0)->child(0));
  save(*app.frame(), "main_window.png");

  TargaInfoValues start;
  start.fileName = "shot0001.tga";
  start.imageType = "Uncompressed RGB";
  start.width = 1920;
  start.height = 1080;
  start.bitsPerPixel = 24;
  start.pid = 33;
  start.formatIndex = 5;
  TargaInfoDialog targa(start, app.ui);
  targa.show();
  save(targa, "targa_information.png");
  targa.hide();

  // The run with its real waits; pictures while the video is analysed and at the end.
  app.ui.hooks.wait = nullptr;
  // The timer fires again while the window still shows the same text; these flags make the start
  // click and the analysis picture happen once.
  bool started = false, during = false;
  QTimer presser;
  presser.setInterval(20);
  // Runs from the event loop while runCommand below is still busy with the transport, which is why
  // the timer is started first. Ticks before the window appears do nothing.
  QObject::connect(&presser, &QTimer::timeout, [&] {
    ProgressWindow *window = app.ui.progressWindow();
    if (!window || !window->isVisible()) return;
    const QString status = window->statusLabel()->text();
    if (!started && window->pauseButton()->text() == "&Start") {
      started = true;
      window->pauseButton()->click();
    } else if (!during && status.startsWith("Analyzing Audio")) {
      during = true;
      save(*window, "progress_dialog.png");
    } else if (window->cancelButton()->text() == "&OK") {
      // An OK label marks the end of the run. The picture has to come before the click, which
      // dismisses the window.
      save(*window, "progress_dialog_done.png");
      window->cancelButton()->click();
    }
  });
  presser.start();
  app.frame()->runCommand(kCmdGenerateTransport);
  presser.stop();
  return during ? 0 : 1;
}
