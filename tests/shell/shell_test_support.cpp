/*
 * Gives shell tests a private place to run in and stands in for the person at the keyboard.
 * ShellEnvironment points PLEXWRIGHT_ROOT and the current directory at temporary directories until
 * it is destroyed. Recorder::attach installs hooks that log each request and answer it from the
 * front of a queue, so a test fills the queues before it triggers a command.
 */
#include "shell_test_support.h"

#include <QDir>
#include <QFile>
#include <fstream>
#include <iterator>

#include "shell/qt_ui.h"

namespace plexwright::test {

ShellEnvironment::ShellEnvironment() : previousDirectory_(QDir::currentPath()) {
  qputenv("PLEXWRIGHT_ROOT", root_.path().toUtf8());
  QDir::setCurrent(current_.path());
  QFile::copy(QStringLiteral(PLEXWRIGHT_SOURCE_DIR "/resources/Pixenc.ini"), root() + "Pixenc.ini");
  // The copy takes over the permissions of its source; this makes it writable even when the source
  // tree is read-only.
  QFile::setPermissions(root() + "Pixenc.ini", QFile::ReadOwner | QFile::WriteOwner);
}

ShellEnvironment::~ShellEnvironment() {
  // Leaves the temporary directory before the members are destroyed and remove it.
  QDir::setCurrent(previousDirectory_);
  qunsetenv("PLEXWRIGHT_ROOT");
}

QString ShellEnvironment::fixtureCopy(const QString &fixture, const QString &name) const {
  const QString target = current() + name;
  // QFile::copy refuses to overwrite, so an earlier copy of that name goes first.
  QFile::remove(target);
  QFile::copy(QStringLiteral(PLEXWRIGHT_FIXTURES "/") + fixture, target);
  return target;
}

void Recorder::attach(QtUi &ui) {
  ui.hooks.message = [this](const std::string &text, MessageButtons buttons) {
    messages.push_back(text);
    // A box with only OK takes nothing from the answer queue.
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  };
  ui.hooks.fileDialog = [this](const FileDialogRequest &request, bool) -> std::optional<std::string> {
    fileRequests.push_back(request);
    if (files.empty()) {
      ++unansweredFiles;
      return std::nullopt;
    }
    auto answer = files.front();
    files.pop_front();
    return answer;
  };
  ui.hooks.wait = [this](int milliseconds) { waits.push_back(milliseconds); };
  ui.hooks.rejectUnscripted = true;
}

std::string readFile(const QString &path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const QString &path, const std::string &bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace plexwright::test
