// The document: the project, the selected element, and the notifications that tell the views to
// repaint (hint 0 for New Project, hint 5 whenever the current element may have changed).
#pragma once

#include <QObject>
#include <QString>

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

 signals:
  void viewsNotified(int hint);
  void titleChanged(const QString &title);

 private:
  ElementRecord *currentElement_ = nullptr;
  QString title_;
  bool newProjectRequested_ = false;
};

}  // namespace plexwright
