// plexwright: the desktop program.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "program_version.h"
#include "shell/plexwright_app.h"

namespace {

const char *const kUsage =
    "Usage: plexwright [OPTION]... [PROJECT.pwp]\n"
    "The Plexwright desktop program: projects of Programs and Elements, stream inspection,\n"
    "transport stream import and Generate Transport.\n"
    "A saved project named on the command line is opened in the window, as File > Open Project\n"
    "opens it.\n"
    "\n"
    "Options:\n"
    "      --no-splash  start without the splash window\n"
    "  -h, --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "Qt's own options (such as -platform NAME) are accepted too.\n";

// --help and --version are answered before any window system is opened, so they work without a display.
bool answeredOnTheConsole(int argc, char **argv, int &status) {
  // Only a lone option is answered here; with further arguments the function returns false and
  // main() goes on to start Qt.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    plexwright::printProgramVersion("plexwright");
  } else {
    return false;
  }
  // Written only when the question was answered; on false the caller's value is untouched.
  status = 0;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  int status = 0;
  if (answeredOnTheConsole(argc, argv, status)) return status;
  QApplication application(argc, argv);
  // Read after the QApplication is built, because its constructor removes Qt's own options; the
  // value of "-platform NAME" would otherwise be counted as a project.
  const QStringList arguments = QApplication::arguments();
  if (plexwright::projectArguments(arguments).size() > 1) {
    std::fputs("plexwright: only one project can be opened at a time\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Declared after the QApplication and so destroyed before it, as the widgets it owns require.
  plexwright::PlexwrightApp app;
  if (!app.start(arguments)) return 1;
  status = QApplication::exec();
  // Saves the settings as soon as the event loop ends; the later call from the destructor then
  // does nothing.
  app.finish();
  return status;
}
