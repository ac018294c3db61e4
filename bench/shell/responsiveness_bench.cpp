// Responsiveness during Generate Transport: the longest time between two message pumps while
// Targa frames are encoded and while the multiplex runs (a Pause or Cancel click waits at most that
// long). The project: a repeated 720x480 Targa of 300 frames, the 480i video and the AC-3 audio.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <map>

#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/new_program_wizard.h"
#include "shell/plexwright_app.h"
#include "shell/progress_window.h"
#include "shell/targa_info_dialog.h"
#include "shell_test_support.h"

using namespace plexwright;

namespace {

// Builds an uncompressed 24-bit Targa in memory: an 18-byte header whose other fields stay zero,
// then three bytes per pixel, row by row. Each value keeps only its low eight bits, so the
// gradients repeat every 256 steps.
void writeTarga(const QString &path, int width, int height) {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  // Sizes are stored low byte first: a width of 720 is 0x02D0, so bytes 12 and 13 become D0 and
  // 02.
  bytes[12] = static_cast<char>(width & 0xFF);
  bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height & 0xFF);
  bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bytes.push_back(static_cast<char>(x & 0xFF));
      bytes.push_back(static_cast<char>(y & 0xFF));
      bytes.push_back(static_cast<char>((x + y) & 0xFF));
    }
  test::writeFile(path, bytes);
}

// The phase a status text begins or ends; other texts (warnings, pauses) leave it as it is.
QString phaseAfter(const QString &phase, const QString &status) {
  // The " of " test is needed because "Encoding Completed" also starts with "Encoding " and has to
  // end the phase further down.
  if (status.startsWith("Encoding ") && status.contains(" of ")) return "encoding";
  if (status == "Closing Elementary Stream") return {};
  if (status.startsWith("Multiplexing")) return "multiplexing";
  if (status.startsWith("Done") || status.startsWith("Encoding Completed") || status.startsWith("Canceled"))
    return {};
  return phase;
}

}  // namespace

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  test::ShellEnvironment environment;
  test::Recorder recorder;
  PlexwrightApp app;
  recorder.attach(app.ui);
  app.start({"plexwright", "--no-splash"});
  const QString targa = environment.current() + "still.tga";
  writeTarga(targa, 720, 480);
  recorder.files = {(environment.current() + "bench.mpg").toStdString(), targa.toStdString(),
                    environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString(),
                    environment.fixtureCopy("audio_48k.ac3", "sound.ac3").toStdString()};
  app.frame()->runCommand(kCmdNewProject);
  app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
    auto &wizard = static_cast<CNewProgramWizard &>(dialog);
    wizard.next();
    // Queued from inside the wizard's handler and before the Add clicks below, so that it is
    // already waiting when the Targa's own dialog opens.
    app.ui.hooks.dialogScript.push_back([](QDialog &shown) {
      auto &info = static_cast<TargaInfoDialog &>(shown);
      info.frameCountEdit()->setText("300");
      info.singleFrameBox()->setChecked(true);
      info.accept();
    });
    for (int i = 0; i < 3; ++i) wizard.page2()->addButton()->click();
    wizard.next();
    wizard.button(QWizard::FinishButton)->click();
  });
  app.frame()->runCommand(kCmdInsertProgram);

  // Real waits; the dialog is watched from inside its own pumps.
  app.ui.hooks.wait = nullptr;
  std::map<QString, qint64> largest;
  QString phase;
  bool started = false;
  QTimer watcher;
  watcher.setInterval(1);
  // Runs only when the event loop is being pumped, so it sees the window's state at pump time and
  // needs no locking against the run.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    ProgressWindow *window = app.ui.progressWindow();
    if (!window || !window->isVisible()) return;
    const QString now = phaseAfter(phase, window->statusLabel()->text());
    if (now != phase) {
      // The gap belongs to the phase that just ended, so it is stored before the reset. The
      // maximum is kept because a phase can come back, and gaps outside a named phase are dropped.
      if (!phase.isEmpty()) largest[phase] = std::max(largest[phase], window->largestPumpGap());
      window->resetPumpGap();
      phase = now;
    }
    // The flag limits Start to one click, even if the button shows that text again later. The &OK
    // text on the other button marks a finished run, which is then acknowledged without a user.
    if (!started && window->pauseButton()->text() == "&Start") {
      started = true;
      window->pauseButton()->click();
    } else if (window->cancelButton()->text() == "&OK") {
      window->cancelButton()->click();
    }
  });
  // Has to run before the command below, since its callback is what presses Start.
  watcher.start();
  QElapsedTimer run;
  run.start();
  app.frame()->runCommand(kCmdGenerateTransport);
  watcher.stop();
  std::printf("run_ms %lld outcome %d\n", static_cast<long long>(run.elapsed()), int(app.lastRun().outcome));
  for (const auto &[name, gap] : largest)
    std::printf("largest_pump_gap_ms %s %lld\n", qPrintable(name), static_cast<long long>(gap));
  // Any outcome but Complete gives exit code 1, so figures from a run cut short are not taken for
  // a result.
  return app.lastRun().outcome == GenerateOutcome::Complete ? 0 : 1;
}
