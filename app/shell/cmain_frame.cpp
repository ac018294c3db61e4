/*
 * Builds the main window and sends commands from menus, toolbar, popups and keys through
 * runCommand, which acts on the tree, the project files or the document, or calls a handler
 * registered with setHandler. The actions in actions_ hold the enabled state of their commands:
 * the toolbar's project buttons and the root popup's Insert Program follow it, and runCommand
 * checks it for keys. Focus moving between the panes switches Insert Program and Delete on or off.
 * The menus must be built before the toolbar, the popups and the first setTreeActive, which look
 * up actions made there.
 */
#include "shell/cmain_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "shell/artwork.h"
#include "shell/cleft_view.h"
#include "shell/cmuxcraft_doc.h"
#include "shell/cmuxcraft_view.h"
#include "shell/commands.h"
#include "shell/project_file_commands.h"
#include "shell/qt_ui.h"

namespace plexwright {
namespace {

// A prompt's text holds the status bar line, then optionally a newline and the tooltip: "Adds a
// thing\nAdd" gives "Adds a thing" when tooltip is false and "Add" when it is true. Without a
// newline the tooltip is empty, and a command not in the table gives an empty string either way.
QString promptOf(int command, bool tooltip) {
  for (const CommandPrompt &prompt : kCommandPrompts) {
    if (prompt.command != command) continue;
    const QStringList parts = QString::fromUtf8(prompt.text).split('\n');
    if (tooltip) return parts.size() > 1 ? parts[1] : QString();
    return parts[0];
  }
  return {};
}

// The menu item texts carry their key names after blanks; Qt shows the shortcut itself, so the
// item shows the text as written and the key is bound separately.
QString menuText(const char *text) {
  return QString::fromUtf8(text);
}

}  // namespace

CMainFrame::CMainFrame(CMuxcraftDoc &doc, StoredSettings &settings, QtUi &ui, QWidget *parent)
    : QMainWindow(parent), doc_(doc), settings_(settings), ui_(ui) {
  setObjectName("CMainFrame");
  setWindowIcon(applicationIcon());
  left_ = new CLeftView(doc_, settings_, ui_);
  right_ = new CMuxcraftView(doc_);
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(left_);
  splitter_->addWidget(right_);
  splitter_->setSizes({300, 100});
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(splitter_);

  projectFiles_ = std::make_unique<ProjectFileCommands>(doc_, ui_, *left_);
  buildMenus();
  buildToolBar();
  buildStatusBar();
  buildPopups();

  connect(left_, &CLeftView::contextMenuRequested, this, &CMainFrame::onContextMenu);
  connect(right_, &CMuxcraftView::contextMenuRequested, this, &CMainFrame::onContextMenu);
  connect(qApp, &QApplication::focusChanged, this, &CMainFrame::onFocusChanged);
  connect(&doc_, &CMuxcraftDoc::titleChanged, this, &CMainFrame::updateCaption);
  updateCaption(doc_.title());
  setTreeActive(true);
  resize(820, 520);
}

CMainFrame::~CMainFrame() {
  // The panes go after this part of the frame: their focus changes must not reach it.
  disconnect(qApp, &QApplication::focusChanged, this, &CMainFrame::onFocusChanged);
}

ProjectFileCommands &CMainFrame::projectFiles() const {
  return *projectFiles_;
}

// Registers the action under its command number, where action() finds it; a second call for the
// same number would replace the entry. The key becomes a separate shortcut, and both routes end in
// runCommand.
QAction *CMainFrame::addCommand(int command, const QString &text, const QKeySequence &key) {
  if (!key.isEmpty()) bindKey(command, key);
  auto *action = new QAction(text, this);
  action->setData(command);
  action->setStatusTip(promptOf(command, false));
  const QString tip = promptOf(command, true);
  if (!tip.isEmpty()) action->setToolTip(tip);
  connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
  actions_[command] = action;
  return action;
}

void CMainFrame::buildMenus() {
  QMenu *file = menuBar()->addMenu(menuText(kMenuFile));
  addCommand(kCmdOpen, menuText(kItemOpenProject), QKeySequence("Ctrl+O"));
  addCommand(kCmdSave, menuText(kItemSaveProject), QKeySequence("Ctrl+S"));
  QAction *newProject = addCommand(kCmdNewProject, menuText(kItemNewProject));
  bindKey(kCmdNewProject, QKeySequence("Ctrl+N"));
  bindKey(kCmdNewProject, QKeySequence("Ctrl+1"));
  QAction *insert = addCommand(kCmdInsertProgram, menuText(kItemInsertContent));
  bindKey(kCmdInsertProgram, QKeySequence("Ctrl+I"));
  bindKey(kCmdInsertProgram, QKeySequence("Ctrl+2"));
  QAction *generate = addCommand(kCmdGenerateTransport, menuText(kItemGenerateTransport));
  bindKey(kCmdGenerateTransport, QKeySequence("Ctrl+G"));
  bindKey(kCmdGenerateTransport, QKeySequence("Ctrl+3"));
  file->addAction(newProject);
  // Open and Save were made first, with their keys.
  file->addAction(action(kCmdOpen));
  file->addAction(action(kCmdSave));
  file->addAction(addCommand(kCmdSaveAs, menuText(kItemSaveProjectAs)));
  file->addSeparator();
  file->addAction(insert);
  file->addAction(generate);
  file->addAction(addCommand(kCmdCheckTransportStream, menuText(kItemCheckTransportStream)));
  file->addSeparator();
  file->addAction(addCommand(kCmdExit, menuText(kItemExit)));

  QMenu *help = menuBar()->addMenu(menuText(kMenuHelp));
  help->addAction(addCommand(kCmdHelp, menuText(kItemHelp)));
  help->addAction(addCommand(kCmdToggleVerbose, menuText(kItemToggleVerbose), QKeySequence("Ctrl+Alt+V")));
  QAction *about = addCommand(kCmdAbout, menuText(kItemAbout));
  about->setToolTip(promptOf(kCmdAbout, true));
  help->addAction(about);

  // Delete sits in no menu of the bar; it is made here so that the popups and setTreeActive find
  // it.
  addCommand(kCmdDelete, menuText(kItemDelete));
  for (const char *key : {"F6", "Shift+F6"}) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, &CMainFrame::switchPane);
  }
  menuBar()->setNativeMenuBar(false);
}

// The menu texts name their keys themselves, so the keys are bound apart from the items (an item's
// own shortcut would show the key a second time).
void CMainFrame::bindKey(int command, const QKeySequence &key) {
  // The shortcut stays enabled when the command's action is not; the check in runCommand is what
  // makes the key do nothing then.
  auto *shortcut = new QShortcut(key, this);
  shortcut->setObjectName(key.toString());
  connect(shortcut, &QShortcut::activated, this, [this, command] { runCommand(command); });
  shortcuts_.push_back(shortcut);
}

void CMainFrame::buildToolBar() {
  toolBar_ = new QToolBar(QStringLiteral("Standard"), this);
  toolBar_->setObjectName("toolBar");
  toolBar_->setIconSize(QSize(19, 19));
  toolBar_->setMovable(true);  // the band's gripper
  toolBar_->setFloatable(false);
  const int commands[] = {kCmdNewProject, kCmdInsertProgram, kCmdGenerateTransport};
  for (int i = 0; i < 3; ++i) {
    // Each button is an action of its own, with an icon and the tooltip prompt as its text, so
    // enabling has to be passed on from the menu's action. Both start enabled and enabledChanged
    // reports each later change, which keeps them in step.
    QAction *button = new QAction(toolbarIcon(i), promptOf(commands[i], true), this);
    button->setStatusTip(promptOf(commands[i], false));
    button->setData(commands[i]);
    connect(button, &QAction::triggered, this, [this, c = commands[i]] { runCommand(c); });
    connect(action(commands[i]), &QAction::enabledChanged, button, &QAction::setEnabled);
    toolBar_->addAction(button);
  }
  toolBar_->addSeparator();
  QAction *about = new QAction(toolbarIcon(3), promptOf(kCmdAbout, true), this);
  about->setStatusTip(promptOf(kCmdAbout, false));
  about->setData(kCmdAbout);
  connect(about, &QAction::triggered, this, [this] { runCommand(kCmdAbout); });
  toolBar_->addAction(about);
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

void CMainFrame::buildStatusBar() {
  QStatusBar *bar = statusBar();
  // Lock-key states are not readable portably; the panes stand as the indicators' places.
  for (const char *name : {"CAP", "NUM", "SCRL"}) {
    auto *pane = new QLabel(QString::fromLatin1(name));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setEnabled(false);
    pane->setMinimumWidth(40);
    pane->setAlignment(Qt::AlignCenter);
    bar->addPermanentWidget(pane);
    indicators_ << pane;
  }
  // A status tip that ends leaves the bar empty, which brings the idle prompt back. Showing the
  // prompt raises messageChanged again, and the check for empty text keeps that second signal from
  // showing it once more.
  connect(bar, &QStatusBar::messageChanged, this, [bar](const QString &text) {
    if (text.isEmpty()) bar->showMessage(QString::fromUtf8(kIdlePrompt));
  });
  bar->showMessage(QString::fromUtf8(kIdlePrompt));
}

// Delete is one action shared by all three popups, so its enabled state shows in each. Insert
// Program has its own wording here and so needs a copy that follows the main action.
void CMainFrame::buildPopups() {
  QMenu *root = new QMenu(this);
  QAction *insert = new QAction(menuText(kItemInsertProgram), root);
  connect(insert, &QAction::triggered, this, [this] { runCommand(kCmdInsertProgram); });
  connect(action(kCmdInsertProgram), &QAction::enabledChanged, insert, &QAction::setEnabled);
  root->addAction(insert);
  root->addAction(action(kCmdDelete));
  popups_[Popup::Root] = root;
  for (Popup which : {Popup::Program, Popup::Element}) {
    QMenu *menu = new QMenu(this);
    menu->addAction(action(kCmdDelete));
    popups_[which] = menu;
  }
}

QAction *CMainFrame::action(int command) const {
  auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu *CMainFrame::popup(Popup which) const {
  return popups_.at(which);
}

void CMainFrame::setHandler(int command, std::function<void()> handler) {
  handlers_[command] = std::move(handler);
}

// The switch comes before handlers_, so a handler set for one of its commands is not called. True
// means the command reached its receiver, even if the user then declined, as when confirmDiscard
// returns false for New Project.
bool CMainFrame::runCommand(int command) {
  QAction *item = action(command);
  if (item && !item->isEnabled()) return false;
  switch (command) {
    case kCmdNewProject:
      // The left view empties the tree as soon as it hears of the new project, before an output
      // path is chosen, so unsaved changes must be asked about first.
      if (projectFiles_->confirmDiscard()) doc_.onNewDocument();
      return true;
    case kCmdInsertProgram:
      left_->insertProgram();
      return true;
    case kCmdDelete:
      left_->deleteSelected();
      return true;
    case kCmdOpen:
      projectFiles_->open();
      return true;
    case kCmdSave:
      projectFiles_->save();
      return true;
    case kCmdSaveAs:
      projectFiles_->saveAs();
      return true;
    case kCmdExit:
      // Goes through closeEvent, so Exit asks about unsaved changes just as closing the window
      // does.
      close();
      return true;
    default:
      break;
  }
  auto handler = handlers_.find(command);
  // An empty std::function counts as no handler, since calling it would throw.
  if (handler == handlers_.end() || !handler->second) return false;
  handler->second();
  return true;
}

void CMainFrame::switchPane() {
  if (left_->hasFocus())
    right_->setFocus(Qt::TabFocusReason);
  else
    left_->setFocus(Qt::TabFocusReason);
}

// Level 0, 1 or 2 from the tree picks the root, Program or Element popup; at -1 the result is
// nullptr and *where stays untouched. A keyboard request opens 5 pixels in from the central
// widget's corner: with that corner at (100, 150) on screen, *where is (105, 155).
QMenu *CMainFrame::contextMenuFor(const QPoint &globalPos, bool fromKeyboard, QPoint *where) const {
  QMenu *menu = nullptr;
  switch (left_->selectedLevel()) {
    case 0:
      menu = popups_.at(Popup::Root);
      break;
    case 1:
      menu = popups_.at(Popup::Program);
      break;
    case 2:
      menu = popups_.at(Popup::Element);
      break;
    default:
      return nullptr;
  }
  if (where) *where = fromKeyboard ? centralWidget()->mapToGlobal(QPoint(5, 5)) : globalPos;
  return menu;
}

void CMainFrame::onContextMenu(const QPoint &globalPos, bool fromKeyboard) {
  QPoint where;
  QMenu *menu = contextMenuFor(globalPos, fromKeyboard, &where);
  if (!menu) return;
  emit contextMenuShown(menu, where);
  menu->popup(where);
}

void CMainFrame::onFocusChanged(QWidget *, QWidget *now) {
  // Focus leaving the program gives a null widget; the active pane then stays as it was, as it
  // does for a widget outside both panes.
  if (!now) return;
  if (now == left_ || left_->isAncestorOf(now))
    setTreeActive(true);
  else if (now == right_ || right_->isAncestorOf(now))
    setTreeActive(false);
}

// The toolbar button and the root popup's item follow Insert Program through enabledChanged, while
// its keys are stopped in runCommand.
void CMainFrame::setTreeActive(bool active) {
  treeActive_ = active;
  action(kCmdInsertProgram)->setEnabled(active);
  action(kCmdDelete)->setEnabled(active);
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  // A disabled frame has a run going (the progress dialog disabled it): closing now would end the
  // program under the run.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // Closing the window ends the program: changes not saved are asked about first.
  if (!projectFiles_->confirmDiscard()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::updateCaption(const QString &title) {
  setWindowTitle(title + " - " + QString::fromUtf8(kFrameTitle));
}

}  // namespace plexwright
