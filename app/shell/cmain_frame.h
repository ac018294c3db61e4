// The main window: menus, toolbar, status bar with four panes and a splitter with the project tree
// on the left and the element detail view on the right.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QShortcut;
class QSplitter;
class QToolBar;

namespace plexwright {

struct StoredSettings;
class CLeftView;
class CMuxcraftDoc;
class CMuxcraftView;
class ProjectFileCommands;
class QtUi;

// Popup menus by the selected node.
enum class Popup { Root = 109, Program = 219, Element = 220 };

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  CMainFrame(CMuxcraftDoc &doc, StoredSettings &settings, QtUi &ui, QWidget *parent = nullptr);
  ~CMainFrame() override;

  CLeftView *leftView() const { return left_; }
  CMuxcraftView *detailView() const { return right_; }
  QSplitter *splitter() const { return splitter_; }
  QToolBar *toolBar() const { return toolBar_; }
  QAction *action(int command) const;
  // Open Project, Save Project and the question before changes are dropped.
  ProjectFileCommands &projectFiles() const;
  QMenu *popup(Popup which) const;
  QList<QLabel *> indicatorPanes() const { return indicators_; }
  // The key bindings, each named by its key sequence.
  QList<QShortcut *> shortcuts() const { return shortcuts_; }

  // Commands the application object handles (About, Help, verbose, Generate Transport).
  void setHandler(int command, std::function<void()> handler);
  // Runs a command as its menu item would; false when it is unavailable.
  bool runCommand(int command);

  // Whether the tree is the active view: its commands reach it only then.
  bool treeIsActive() const { return treeActive_; }

  // The context menu for the tree's selection at a position (the frame's client corner plus 5
  // pixels for a keyboard request); nullptr when nothing is selected. The menu opens unless
  // `show` is false (tests look at the choice without a popup).
  QMenu *contextMenuFor(const QPoint &globalPos, bool fromKeyboard, QPoint *where = nullptr) const;

 signals:
  void contextMenuShown(QMenu *menu, const QPoint &where);

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  QAction *addCommand(int command, const QString &text, const QKeySequence &key = {});
  void bindKey(int command, const QKeySequence &key);
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  void buildPopups();
  void onContextMenu(const QPoint &globalPos, bool fromKeyboard);
  void onFocusChanged(QWidget *old, QWidget *now);
  void setTreeActive(bool active);
  void updateCaption(const QString &title);
  void switchPane();

  CMuxcraftDoc &doc_;
  StoredSettings &settings_;
  QtUi &ui_;
  CLeftView *left_ = nullptr;
  CMuxcraftView *right_ = nullptr;
  QSplitter *splitter_ = nullptr;
  QToolBar *toolBar_ = nullptr;
  QList<QLabel *> indicators_;
  std::map<int, QAction *> actions_;
  std::map<int, std::function<void()>> handlers_;
  std::map<Popup, QMenu *> popups_;
  QList<QShortcut *> shortcuts_;
  bool treeActive_ = true;
  std::unique_ptr<ProjectFileCommands> projectFiles_;
};

}  // namespace plexwright
