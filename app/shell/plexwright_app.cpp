/*
 * Ties the desktop program together: the constructor reads the settings, start() builds the main
 * frame, connects its commands and opens a project from the command line, and finish() writes the
 * settings back once. The command handlers share the document, the settings and the ui object,
 * through which dialogs are run. Both Generate Transport and the stream check command end in
 * openStreamCheck(). Shipped files such as the help page are found by locateShippedFile().
 */
#include "shell/plexwright_app.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/shipped_file.h"
#include "platform/system_root.h"
#include "project/add_context.h"
#include "shell/about_box.h"
#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/project_file_commands.h"
#include "shell/splash_window.h"
#include "shell/stream_check_window.h"

namespace plexwright {

std::string locateShippedFile(const std::string &name) {
  // The current directory first; then the data directory beside an installed program, wherever
  // it was installed; then the configured install and build-tree places.
  const std::string found = findShippedFile(name);
  // A hit in the current directory wins at once; a hit elsewhere is held back until the directory
  // beside the program has been tried.
  if (!found.empty() && QFileInfo(QString::fromStdString(found)).absolutePath() == QDir::currentPath())
    return found;
  // For a program in /opt/x/bin this looks in /opt/x/share/plexwright; cleanPath() below removes
  // the "..".
  const QString beside = QDir(QCoreApplication::applicationDirPath() + "/../share/plexwright")
                             .absoluteFilePath(QString::fromStdString(name));
  if (QFileInfo(beside).isFile() && QFileInfo(beside).isReadable())
    return QDir::cleanPath(beside).toStdString();
  // May be empty when nothing was found, so callers test for that before using the path.
  return found;
}

namespace {

// Started by another program rather than by a person.
bool isEmbeddingSwitch(const QString &argument) {
  const QString option = argument.toLower();
  return option == "-embedding" || option == "/embedding" || option == "-automation" ||
         option == "/automation";
}

}  // namespace

bool splashAllowed(const QStringList &arguments) {
  // mid(1) skips the program's own name.
  for (const QString &argument : arguments.mid(1)) {
    if (isEmbeddingSwitch(argument) || argument == "--no-splash") return false;
  }
  return true;
}

QStringList projectArguments(const QStringList &arguments) {
  // Qt has taken its own options out of the list already; options it leaves are not files.
  QStringList projects;
  for (const QString &argument : arguments.mid(1)) {
    // A lone "-" counts as a file name because of the size test. The switches need their own test
    // since "/embedding" starts with a slash and would otherwise pass for an absolute path.
    if (argument.isEmpty() || (argument.size() > 1 && argument.startsWith('-')) ||
        isEmbeddingSwitch(argument))
      continue;
    projects << QFileInfo(argument).absoluteFilePath();
  }
  return projects;
}

PlexwrightApp::PlexwrightApp()
    : encoder(pixencLibrary()), openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
  // Done at construction so that the settings are loaded before start() hands them to the frame.
  ReadSettingsFile(settings, QDir::currentPath().toStdString(), systemRoot());
}

PlexwrightApp::~PlexwrightApp() {
  finish();
}

bool PlexwrightApp::start(const QStringList &arguments) {
  splashEnabled_ = splashAllowed(arguments);
  QCoreApplication::setOrganizationName(QStringLiteral("QuilleryInc"));
  QCoreApplication::setApplicationName(QStringLiteral("Plexwright"));
  QApplication::setApplicationDisplayName(QString());
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/art/plexwright.png")));

  frame_ = std::make_unique<CMainFrame>(doc, settings, ui);
  // The frame must exist first, and the owner is set before any handler or project can open a
  // dialog.
  ui.setOwner(frame_.get());
  frame_->setHandler(kCmdAbout, [this] { about(); });
  frame_->setHandler(kCmdHelp, [this] { help(); });
  frame_->setHandler(kCmdToggleVerbose, [this] { toggleVerbose(); });
  frame_->setHandler(kCmdGenerateTransport, [this] { generateTransport(); });
  frame_->setHandler(kCmdCheckTransportStream, [this] { checkTransportStream(); });

  frame_->show();
  if (splashEnabled_) SplashWindow::showSplash(frame_.get());
  // Runs before the project is opened, so the default encoder settings are in place by then.
  installDefaultEncoderSettings();
  const QStringList projects = projectArguments(arguments);
  // Just the first project is opened; main() has already refused a command line with more than
  // one.
  if (!projects.isEmpty()) frame_->projectFiles().openFile(projects.front().toStdString());
  return true;
}

void PlexwrightApp::finish() {
  // Called by main() and again by the destructor; the flag lets only the first call write.
  if (finished_) return;
  finished_ = true;
  WriteSettingsFile(settings, ui);
}

void PlexwrightApp::installDefaultEncoderSettings() {
  const QString target = QString::fromStdString(defaultEncoderSettingsPath());
  QFile existing(target);
  // Opening the file is the test: one that can be read is left alone, with any changes the user
  // made.
  if (existing.open(QIODevice::ReadOnly)) return;
  const std::string shipped = locateShippedFile("Pixenc.ini");
  if (shipped.empty()) return;  // nothing to copy; the Targa path reports the missing file
  // QFile::copy() does not overwrite, so an existing file that could not be opened has to go
  // first.
  QFile::remove(target);
  QFile::copy(QString::fromStdString(shipped), target);
  // The copy takes over the permissions of its source, which may be read-only; this makes it
  // writable for its owner.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void PlexwrightApp::about() {
  AboutBox box(
      ui, [this](const QString &address) { return openUrl(QUrl(address)); }, ui.dialogParent());
  ui.runModal(box);
}

void PlexwrightApp::help() {
  // A missing help page opens nothing and is not reported.
  const std::string page = locateShippedFile("help/index.html");
  if (!page.empty()) openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
}

void PlexwrightApp::toggleVerbose() {
  // Switched before the text is chosen, so the message names the new mode.
  verboseMessaging = !verboseMessaging;
  QDialog window(frame_.get());
  window.setObjectName("VerboseWindow");
  window.setWindowTitle(QStringLiteral("Plexwright"));
  auto *layout = new QVBoxLayout(&window);
  auto *text = new QLabel(QString::fromUtf8(verboseMessaging ? kVerboseOn : kVerboseOff));
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  window.setMinimumSize(260, 80);
  window.adjustSize();
  if (frame_) window.move(frame_->frameGeometry().center() - QPoint(window.width() / 2, window.height() / 2));
  window.show();
  // The window is a local object, so it stays up for the length of this wait and disappears when
  // the function returns.
  ui.wait(1000);
}

void PlexwrightApp::generateTransport() {
  GenerateContext context{
      ui,          doc.tree, doc.state, settings, verboseMessaging, encoder, defaultEncoderSettingsPath(),
      systemRoot()};
  // The result is kept in lastRun_, replacing that of the run before; the check opens only for a
  // complete run whose summary asked for it.
  lastRun_ = GenerateTransport(context);
  if (lastRun_.outcome == GenerateOutcome::Complete && lastRun_.streamCheckRequested)
    openStreamCheck(lastRun_.outputPath);
}

void PlexwrightApp::checkTransportStream() {
  FileDialogRequest request;
  request.filter = "Transport Streams (*.mpg;*.ts)|*.mpg;*.ts|All Files (*.*)|*.*||";
  request.defaultExtension = "mpg";
  // Without a chosen path nothing opens.
  if (auto path = ui.openFile(request)) openStreamCheck(*path);
}

void PlexwrightApp::openStreamCheck(const std::string &path) {
  StreamCheckWindow window(QString::fromStdString(path), ui.dialogParent());
  ui.runModal(window);
}

}  // namespace plexwright
