// Shared pieces of the shell tests: a private system root and current directory, a recorder that
// answers the message boxes and file dialogs in place of a person, and fixture copies.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace plexwright {
class QtUi;
}

namespace plexwright::test {

// A fresh system root (with the default encoder settings file) and current directory, restored
// when it goes.
class ShellEnvironment {
 public:
  ShellEnvironment();
  ~ShellEnvironment();
  QString root() const { return root_.path() + "/"; }
  QString current() const { return current_.path() + "/"; }
  // A copy of a fixture under another name in the current directory.
  QString fixtureCopy(const QString &fixture, const QString &name) const;

 private:
  QTemporaryDir root_;
  QTemporaryDir current_;
  QString previousDirectory_;
};

// Answers message boxes and file dialogs from queues and records what was asked.
struct Recorder {
  std::vector<std::string> messages;
  std::deque<MessageAnswer> answers;  // for boxes with more than an OK button
  std::deque<std::optional<std::string>> files;
  std::vector<FileDialogRequest> fileRequests;
  std::vector<int> waits;
  int unansweredFiles = 0;
  void attach(QtUi &ui);
};

std::string readFile(const QString &path);
void writeFile(const QString &path, const std::string &bytes);

}  // namespace plexwright::test
