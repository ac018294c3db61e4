// Start-up time: from the start of main to the first moment the event loop is idle with the main
// window shown, as the program itself starts (settings file, main window, default encoder file).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "shell/plexwright_app.h"

int main(int argc, char **argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication application(argc, argv);
  plexwright::PlexwrightApp app;
  if (!app.start(QApplication::arguments())) return 1;
  qint64 idle = -1;
  QTimer::singleShot(0, [&] {
    idle = clock.nsecsElapsed() / 1000;
    QApplication::quit();
  });
  QApplication::exec();
  std::printf("startup_to_idle_us %lld\n", static_cast<long long>(idle));
  return 0;
}
