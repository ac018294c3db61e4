// The left pane: the project as a tree, with New Project, Insert Program, label editing and Delete.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <string>

#include "project/project_tree.h"

namespace plexwright {

struct StoredSettings;
class CMuxcraftDoc;
class QtUi;

class CLeftView : public QTreeWidget {
  Q_OBJECT
 public:
  CLeftView(CMuxcraftDoc &doc, StoredSettings &settings, QtUi &ui, QWidget *parent = nullptr);

  // The encoder's settings file the wizard's Targa path rewrites.
  void setEncoderSettingsPath(std::string path) { encoderSettingsPath_ = std::move(path); }

  // The project node of a tree item, and the selected node (nullptr when nothing is selected).
  static ProjectNode *nodeOf(const QTreeWidgetItem *item);
  ProjectNode *selectedNode() const;
  QTreeWidgetItem *itemOf(const ProjectNode *node) const;
  // 0 root, 1 Program, 2 element, -1 nothing selected.
  int selectedLevel() const;

  void insertProgram();
  // Shows a Program node just appended under the root, with its elements, expanded.
  void showProgram(ProjectNode *program);
  void deleteSelected();
  // Shows the document's whole tree anew (a project opened from its file), every node expanded.
  void showProject();

 signals:
  void contextMenuRequested(const QPoint &globalPos, bool fromKeyboard);

 protected:
  void focusOutEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void onUpdate(int hint);
  void runNewProject();
  void clearProject();
  void onCurrentItemChanged(QTreeWidgetItem *current);
  void onItemChanged(QTreeWidgetItem *item, int column);
  QTreeWidgetItem *addItem(QTreeWidgetItem *parent, ProjectNode *node);

  CMuxcraftDoc &doc_;
  StoredSettings &settings_;
  QtUi &ui_;
  std::string encoderSettingsPath_;
  bool building_ = false;  // item texts set by the program, not edits
};

}  // namespace plexwright
