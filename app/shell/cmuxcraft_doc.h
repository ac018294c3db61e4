// The document: the project, the selected element, and the notifications that tell the views to
// repaint (hint 0 for New Project, hint 5 whenever the current element may have changed).
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "project/project_tree.h"

namespace plexwright {

inline constexpr int kHintNewProject = 0;
inline constexpr int kHintCurrentElement = 5;

class CMuxcraftDoc : public QObject {
  Q_OBJECT
 public:
  explicit CMuxcraftDoc(QObject *parent = nullptr);

  ProjectTree tree;
  ProjectState state;

  ElementRecord *currentElement() const { return currentElement_; }
  void setCurrentElement(ElementRecord *record) { currentElement_ = record; }

  QString title() const { return title_; }
  void setTitle(const QString &title);

  // New Project: marks the request while the views hear hint 0.
  void onNewDocument();
  bool newProjectRequested() const { return newProjectRequested_; }

  void updateAllViews(int hint);

  // The saved project this one was opened from or last saved to; empty when none.
  const std::string &projectPath() const { return projectPath_; }
  void setProjectPath(std::string path) { projectPath_ = std::move(path); }
  // The project as its file would hold it now; empty when the project has no root.
  std::string projectText() const;
  // The project as it stands counts as saved (a save, an open, a new project).
  void markSaved() { savedText_ = projectText(); }
  // Whether closing the project now would lose something not saved.
  bool isModified() const { return projectText() != savedText_; }

 signals:
  void viewsNotified(int hint);
  void titleChanged(const QString &title);

 private:
  ElementRecord *currentElement_ = nullptr;
  QString title_;
  bool newProjectRequested_ = false;
  std::string projectPath_;
  std::string savedText_;
};

}  // namespace plexwright
