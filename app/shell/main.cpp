// plexwright: the desktop program.

#include <QApplication>

#include "shell/plexwright_app.h"

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  plexwright::PlexwrightApp app;
  if (!app.start(QApplication::arguments())) return 1;
  const int status = QApplication::exec();
  app.finish();
  return status;
}
