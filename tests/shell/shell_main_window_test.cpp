// The main window: New Project and the settings file, menus and keys, the tree's selection, label
// editing, Delete and context menus, the detail view, Help, About, verbose messaging, the splash.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <cerrno>
#include <cstring>
#include <memory>

#include "shell/about_box.h"
#include "shell/app_settings.h"
#include "shell/cleft_view.h"
#include "shell/cmain_frame.h"
#include "shell/cmuxcraft_view.h"
#include "shell/commands.h"
#include "shell/plexwright_app.h"
#include "shell/project_file_commands.h"
#include "shell/qt_ui.h"
#include "shell/splash_window.h"
#include "shell_test_support.h"

using namespace plexwright;
using namespace plexwright::test;

namespace {

// Only the texts meant for display are filled in. The file path and the numeric PID keep their
// defaults, and a test that saves or opens a project sets what it needs on the record itself.
std::unique_ptr<ElementRecord> record(ElementKind kind, const char *name) {
  auto r = std::make_unique<ElementRecord>();
  r->kind = kind;
  r->fileName = name;
  r->formatText = "480i 4:3 @ 29.97fps";
  r->pidText = "33";
  r->bitRateText = "6.0 Mbps";
  // This relies on the order of `ElementKind`: the Targa kinds must come from `RepeatedTarga`
  // onwards and the stream kinds before it. A stream kind added at the end would be given a Targa
  // count.
  r->typeText = kind >= ElementKind::RepeatedTarga ? "90 Targas" : "";
  return r;
}

// An application with a project: root, one Program with a video and an AC-3 element.
struct Session {
  // The environment comes first so that it is set up before the app starts and is still there
  // while the app is being destroyed, which is when the app writes its settings file.
  ShellEnvironment environment;
  Recorder recorder;
  PlexwrightApp app;
  Session() {
    recorder.attach(app.ui);
    app.start({"plexwright", "--no-splash"});
  }
  CMainFrame &frame() { return *app.frame(); }
  CLeftView &tree() { return *app.frame()->leftView(); }
  // The path is queued before the command, since New Project asks for it while running. If the
  // open project has unsaved changes, the command first asks about them, so such a test must also
  // queue an answer.
  void newProject(const QString &path) {
    recorder.files.push_back(path.toStdString());
    frame().runCommand(kCmdNewProject);
  }
  // This goes round the wizard: the records move into the document's tree, which owns them from
  // then on, and the node that `appendProgram` returns is then shown in the view. It needs a root,
  // so `newProject` must have succeeded before.
  void addProgram() {
    std::vector<std::unique_ptr<ElementRecord>> records;
    records.push_back(record(ElementKind::VideoStream, "clip.mpv"));
    records.push_back(record(ElementKind::Ac3Audio, "sound.ac3"));
    tree().showProgram(app.doc.tree.appendProgram(app.doc.tree.root(), std::move(records)));
  }
  QTreeWidgetItem *rootItem() { return tree().topLevelItem(0); }
  // Items are looked up anew on each call, so after a deletion the same call gives the Program
  // that has moved up to first place. Without a project `rootItem()` is null, and this must not be
  // called.
  QTreeWidgetItem *programItem() { return rootItem()->child(0); }
  QTreeWidgetItem *elementItem(int i) { return programItem()->child(i); }
  // Keys and the tree's commands depend on which window is active and where the focus is, and both
  // change through the event loop, hence the waiting. A failed check in here marks the test as
  // failed but returns only from this helper.
  void activate() {
    frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame()));
    tree().setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(tree().hasFocus());
  }
  void select(QTreeWidgetItem *item) { tree().setCurrentItem(item); }
};

// A saved project in the environment's current directory: show.pwp with one Program of a video
// and an AC-3 Element whose files are there.
QString saveShowProject(const ShellEnvironment &environment) {
  // The project is made by an app of its own that is gone when the function returns, so the test's
  // app starts without any of its state and knows the project only from the file.
  Recorder recorder;
  PlexwrightApp maker;
  recorder.attach(maker.ui);
  maker.start({"plexwright", "--no-splash"});
  recorder.files = {(environment.current() + "show.mpg").toStdString()};
  maker.frame()->runCommand(kCmdNewProject);
  std::vector<std::unique_ptr<ElementRecord>> records;
  records.push_back(record(ElementKind::VideoStream, "clip.mpv"));
  records.push_back(record(ElementKind::Ac3Audio, "sound.ac3"));
  auto &tree = maker.doc.tree;
  maker.frame()->leftView()->showProgram(tree.appendProgram(tree.root(), std::move(records)));
  // The paths are set on the records already in the tree, and they name real copies. Opening a
  // project whose files are absent is refused, so `commandLineOpensTheProject` depends on these
  // two.
  tree.root()->children[0]->children[0]->record->filePath =
      environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString();
  tree.root()->children[0]->children[1]->record->filePath =
      environment.fixtureCopy("audio_48k.ac3", "sound.ac3").toStdString();
  const QString saved = environment.current() + "show.pwp";
  // The list is replaced and not appended to, so the next answer taken is the one for Save.
  recorder.files = {saved.toStdString()};
  maker.frame()->runCommand(kCmdSave);
  return saved;
}

}  // namespace

// A slot whose name ends in `_data` is not a test: it supplies the rows with which Qt Test runs
// the slot of the same name without the suffix.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void settingsFileLines_data();
  void settingsFileLines();
  void settingsFileKeepsLaterLines();
  void settingsFileNotWritable();
  void newProjectCancelled();
  void newProjectUnwritableThenSuccess();
  void newProjectKeepsExistingTestFile();
  void menusAndPrompts();
  void keysAndToolbar();
  void frameLayout();
  void selectionDrivesDetailView();
  void detailViewDrawing();
  void rootLabelEditChangesCaptionAndOutput();
  void otherLabelEditsRevert();
  void deleteProgram();
  void deleteKeyDeletesTheSelection();
  void deleteRootEmptiesProject();
  void contextMenuBySelection();
  void rightClickInDetailPaneShowsNoMenu();
  void detailPaneClickDisablesTreeCommands();
  void doubleClickRootRunsInsertProgram();
  void verboseToggleShowsWindowForOneSecond();
  void helpOpensOwnPages();
  void aboutBoxUpdateButton();
  void splashClosesOnKeyPress();
  void splashCentredOverTheMainWindow();
  void messageBoxesAreDialogsWithTheirCaption();
  void splashByCommandLine();
  void startInstallsDefaultEncoderSettings();
  void settingsWrittenAtTheEnd();
  void projectSavedAndOpenedAgain();
  void openRefusesBrokenOrIncompleteProjects();
  void unsavedChangesAreAskedAbout();
  void projectArgumentsOfTheCommandLine();
  void commandLineOpensTheProject();
  void commandLineProjectRefusedAsOpenRefusesIt_data();
  void commandLineProjectRefusedAsOpenRefusesIt();
  void programRefusesTwoProjects();
};

// Only the first line of the file counts, and it is split after its last slash, which stays with
// the directory. So "/srv/out/show.mpg\r\nnotes" gives "/srv/out/" and "show.mpg", with neither
// the line ending nor the notes in the name.
void MainWindowTest::settingsFileLines_data() {
  QTest::addColumn<QString>("contents");
  QTest::addColumn<QString>("directory");
  QTest::addColumn<QString>("name");
  QTest::newRow("path") << "/srv/out/show.mpg"
                        << "/srv/out/"
                        << "show.mpg";
  QTest::newRow("second line") << "/srv/out/show.mpg\r\nnotes"
                               << "/srv/out/"
                               << "show.mpg";
  QTest::newRow("no directory") << "show.mpg"
                                << ""
                                << "show.mpg";
  QTest::newRow("empty") << ""
                         << ""
                         << "";
}

void MainWindowTest::settingsFileLines() {
  QFETCH(QString, contents);
  QFETCH(QString, directory);
  QFETCH(QString, name);
  ShellEnvironment environment;
  writeFile(environment.current() + "Plexwright.ini", contents.toStdString());
  StoredSettings settings;
  // The file lies in the first of the two directories passed, and the last check below shows that
  // the place where it was found is remembered as the settings directory.
  ReadSettingsFile(settings, environment.current().toStdString(), environment.root().toStdString());
  QCOMPARE(QString::fromStdString(settings.outputDirectory), directory);
  QCOMPARE(QString::fromStdString(settings.outputFileName), name);
  QCOMPARE(QString::fromStdString(settings.settingsDirectory), environment.current());
}

void MainWindowTest::settingsFileKeepsLaterLines() {
  Session session;
  writeFile(session.environment.current() + "Plexwright.ini", "/srv/out/show.mpg\r\nsecond line\r\n");
  // The app started before this file was written, so it has to be read explicitly. New Project
  // then offers the stored path as its starting point and replaces the first line alone, leaving
  // the second with its line ending.
  ReadSettingsFile(session.app.settings, session.environment.current().toStdString(),
                   session.environment.root().toStdString());
  const QString chosen = session.environment.current() + "new.mpg";
  session.newProject(chosen);
  QCOMPARE(QString::fromStdString(session.recorder.fileRequests.at(0).initialPath),
           QString("/srv/out/show.mpg"));
  QCOMPARE(readFile(session.environment.current() + "Plexwright.ini"),
           chosen.toStdString() + "\r\nsecond line\r\n");
}

void MainWindowTest::settingsFileNotWritable() {
  ShellEnvironment environment;
  Recorder recorder;
  PlexwrightApp app;
  recorder.attach(app.ui);
  app.settings.settingsDirectory = "/nonexistent-plexwright-dir/";
  QVERIFY(!WriteSettingsFile(app.settings, app.ui));
  // The failure is told in two messages, a heading and then the system's reason. The directory
  // does not exist, so the reason is the text for ENOENT.
  QCOMPARE(recorder.messages.size(), size_t(2));
  QCOMPARE(recorder.messages[0], std::string("Couldn't open Ini settings file for writing:"));
  QCOMPARE(recorder.messages[1], std::string(std::strerror(ENOENT)));
  // An app may write its settings again when it is destroyed. With a real directory set, that does
  // not fail a second time; the environment was declared first, so the directory is still there.
  app.settings.settingsDirectory = environment.root().toStdString();
}

void MainWindowTest::newProjectCancelled() {
  Session session;
  // An empty optional stands for a file dialog that was cancelled.
  session.recorder.files.push_back(std::nullopt);
  session.frame().runCommand(kCmdNewProject);
  const FileDialogRequest &request = session.recorder.fileRequests.at(0);
  QCOMPARE(request.filter, std::string("Transport Streams (*.mpg)|*.mpg||"));
  QCOMPARE(request.defaultExtension, std::string("mpg"));
  // No settings were stored, so the dialog proposes a default name without a directory.
  QCOMPARE(request.initialPath, std::string("vid00001.mpg"));
  QVERIFY(request.hideReadOnly);
  QCOMPARE(session.tree().topLevelItemCount(), 0);
  QVERIFY(!session.app.doc.tree.root());
  QVERIFY(session.recorder.messages.empty());
  // With nothing to insert into, Insert Program shows no wizard.
  session.frame().runCommand(kCmdInsertProgram);
  QVERIFY(session.app.ui.hooks.unscriptedDialogs.empty());
}

void MainWindowTest::newProjectUnwritableThenSuccess() {
  Session session;
  const QString chosen = session.environment.current() + "show.mpg";
  // The first path lies in a directory that does not exist, so it is turned down with a message
  // and the dialog is shown again. The second answer is taken for that, which makes two requests
  // and one message.
  session.recorder.files = {std::string("/nonexistent-plexwright-dir/show.mpg"), chosen.toStdString()};
  session.frame().runCommand(kCmdNewProject);
  QCOMPARE(session.recorder.messages,
           std::vector<std::string>{"This directory is not writeable, please choose a different directory"});
  QCOMPARE(session.recorder.fileRequests.size(), size_t(2));
  QCOMPARE(session.tree().topLevelItemCount(), 1);
  QCOMPARE(session.rootItem()->text(0), chosen);
  QCOMPARE(session.frame().windowTitle(), chosen + " - Quillery Plexwright");
  // The writable directory must not be left with a test.txt in it.
  // `newProjectKeepsExistingTestFile` covers the other side: a file of that name which was there
  // before keeps its contents.
  QVERIFY(!QFile::exists(session.environment.current() + "test.txt"));
  // First run: the settings file goes to the system root and holds the path, unterminated.
  QCOMPARE(readFile(session.environment.root() + "Plexwright.ini"), chosen.toStdString());
  QVERIFY(session.app.doc.state.resetPidsPending);
}

void MainWindowTest::newProjectKeepsExistingTestFile() {
  Session session;
  writeFile(session.environment.current() + "test.txt", "keep me");
  session.newProject(session.environment.current() + "show.mpg");
  QCOMPARE(session.tree().topLevelItemCount(), 1);
  QCOMPARE(readFile(session.environment.current() + "test.txt"), std::string("keep me"));
}

void MainWindowTest::menusAndPrompts() {
  Session session;
  QList<QAction *> menus = session.frame().menuBar()->actions();
  QCOMPARE(menus.size(), 2);
  QCOMPARE(menus[0]->text(), QString("&File"));
  QCOMPARE(menus[1]->text(), QString("&Help"));
  QStringList file, help;
  // The expected texts carry the keys as plain text padded with spaces, so changing a key means
  // changing its menu text as well. The keys themselves are separate shortcuts, which
  // `keysAndToolbar` checks.
  for (QAction *item : menus[0]->menu()->actions()) file << (item->isSeparator() ? "-" : item->text());
  for (QAction *item : menus[1]->menu()->actions()) help << item->text();
  QCOMPARE(file, QStringList({"&New Project             Ctrl+N", "&Open Project...         Ctrl+O",
                              "&Save Project             Ctrl+S", "Save Project &As...", "-",
                              "&Insert Content...      Ctrl+I", "&Generate Transport  Ctrl+G",
                              "&Check Transport Stream...", "-", "E&xit"}));
  QCOMPARE(help,
           QStringList({"&Help", "Toggle &Verbose Messaging Mode  Ctrl+Alt+V", "&About The Plexwright..."}));
  struct Prompt {
    int command;
    const char *status;
    const char *tip;
  };
  const Prompt prompts[] = {
      {kCmdNewProject, "Create a new Transport Project", "Step1: New Project"},
      {kCmdInsertProgram, "Add Content to Transport", "Step2: Add Content"},
      {kCmdGenerateTransport, "Generate Transport Stream", "Step3: Generate"},
      {kCmdAbout, "Display program information, version number and copyright", "About"},
      {kCmdExit, "Quit the application; prompts to save documents", "Exit"},
      {kCmdOpen, "Open a saved project", "Open Project"},
      {kCmdSave, "Save the project", "Save Project"},
      {kCmdSaveAs, "Save the project under a new name", "Save Project As"},
  };
  for (const Prompt &prompt : prompts) {
    QCOMPARE(session.frame().action(prompt.command)->statusTip(), QString(prompt.status));
    QCOMPARE(session.frame().action(prompt.command)->toolTip(), QString(prompt.tip));
  }
  QCOMPARE(session.frame().action(kCmdToggleVerbose)->statusTip(),
           QString("Output verbose messages to log file (good for debugging problems)"));
  QCOMPARE(session.frame().statusBar()->currentMessage(), QString("Ready"));
  // The context menus' texts.
  QStringList root;
  for (QAction *item : session.frame().popup(Popup::Root)->actions()) root << item->text();
  QCOMPARE(root, QStringList({"Insert &Program...", "&Delete"}));
  for (Popup which : {Popup::Program, Popup::Element}) {
    QCOMPARE(session.frame().popup(which)->actions().size(), 1);
    QCOMPARE(session.frame().popup(which)->actions()[0]->text(), QString("&Delete"));
  }
}

void MainWindowTest::keysAndToolbar() {
  Session session;
  QStringList keys;
  for (QShortcut *shortcut : session.frame().shortcuts()) keys << shortcut->key().toString();
  for (const char *key :
       {"Ctrl+N", "Ctrl+1", "Ctrl+I", "Ctrl+2", "Ctrl+G", "Ctrl+3", "Ctrl+Alt+V", "Ctrl+O", "Ctrl+S"})
    QVERIFY2(keys.contains(key), key);
  // Ctrl+N runs New Project: its dialog is asked for.
  session.activate();
  // The cancelled answer lets New Project return at once. The single request counted after the key
  // press is the proof that the shortcut reached the command.
  session.recorder.files.push_back(std::nullopt);
  QTest::keyClick(&session.frame(), Qt::Key_N, Qt::ControlModifier);
  QCOMPARE(session.recorder.fileRequests.size(), size_t(1));
  QStringList tips;
  for (QAction *button : session.frame().toolBar()->actions())
    tips << (button->isSeparator() ? "-" : button->toolTip());
  QCOMPARE(tips, QStringList({"Step1: New Project", "Step2: Add Content", "Step3: Generate", "-", "About"}));
  QCOMPARE(session.frame().toolBar()->iconSize(), QSize(19, 19));
  QVERIFY(session.frame().toolBar()->isMovable());
}

void MainWindowTest::frameLayout() {
  Session session;
  QCOMPARE(session.frame().windowTitle(), QString("Untitled - Quillery Plexwright"));
  QSplitter *splitter = session.frame().splitter();
  QCOMPARE(splitter->count(), 2);
  QCOMPARE(splitter->widget(0), static_cast<QWidget *>(session.frame().leftView()));
  QCOMPARE(splitter->widget(1), static_cast<QWidget *>(session.frame().detailView()));
  QCOMPARE(splitter->sizes().at(0), 300);
  QStringList panes;
  for (QLabel *pane : session.frame().indicatorPanes()) panes << pane->text();
  QCOMPARE(panes, QStringList({"CAP", "NUM", "SCRL"}));
}

void MainWindowTest::selectionDrivesDetailView() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  QCOMPARE(session.programItem()->text(0), QString("Program"));
  QVERIFY(session.rootItem()->isExpanded());
  QVERIFY(session.programItem()->isExpanded());
  session.select(session.elementItem(0));
  // The pointers are compared, not the contents: the document must refer to the record in the tree
  // itself, so that a change to that record is seen without copying.
  QCOMPARE(session.app.doc.currentElement(),
           ProjectTree::recordOf(CLeftView::nodeOf(session.elementItem(0))));
  session.select(session.elementItem(1));
  QCOMPARE(session.app.doc.currentElement()->fileName, std::string("sound.ac3"));
  session.select(session.programItem());
  QVERIFY(!session.app.doc.currentElement());
  // An Element is selected again first, because the current one was already cleared by the
  // Program. Otherwise the last check would pass even if selecting the root did nothing.
  session.select(session.elementItem(1));
  session.select(session.rootItem());
  QVERIFY(!session.app.doc.currentElement());
}

void MainWindowTest::detailViewDrawing() {
  struct Case {
    ElementKind kind;
    const char *title;
    QStringList lines;
  };
  const Case cases[] = {
      {ElementKind::VideoStream,
       "Video Element",
       {"Source File:  f", "Format:  480i 4:3 @ 29.97fps", "PID:  33", "Bitrate:  6.0 Mbps"}},
      {ElementKind::MpegAudio,
       "Audio Element",
       {"Source File:  f", "Format:  480i 4:3 @ 29.97fps", "PID:  33", "Bitrate:  6.0 Mbps"}},
      {ElementKind::Ac3Audio,
       "AC3 Audio Element",
       {"Source File:  f", "Format:  480i 4:3 @ 29.97fps", "PID:  33", "Bitrate:  6.0 Mbps"}},
      {ElementKind::RepeatedTarga,
       "Repeated Targa File",
       {"Source File:  f", "Total Number:  90 Targas", "Format:  480i 4:3 @ 29.97fps", "PID:  33",
        "Bitrate:  6.0 Mbps"}},
      {ElementKind::TargaFrameset,
       "Targa Files",
       {"First Source File:  f", "Total Number:  90 Targas", "Format:  480i 4:3 @ 29.97fps", "PID:  33",
        "Bitrate:  6.0 Mbps"}},
  };
  for (const Case &c : cases) {
    // The four lines keep their order for each stream kind. The Targa kinds add the total as a
    // second line, and a frameset also says "First Source File", since its record names only the
    // first of its files.
    const ElementDetail detail = elementDetail(*record(c.kind, "f"));
    QCOMPARE(detail.title, QString(c.title));
    QCOMPARE(detail.lines, c.lines);
  }
  Session session;
  CMuxcraftView &view = *session.frame().detailView();
  session.frame().resize(900, 600);
  QCOMPARE(view.bitmapSize(), QSize(89, 100));
  // The bitmap keeps 10 pixels from the right and bottom edges: 89 + 10 = 99 and 100 + 10 = 110.
  QCOMPARE(view.bitmapPosition(), QPoint(view.width() - 99, view.height() - 110));
  // The view is painted into an image and searched for a pixel darker than middle grey, so the
  // test does not depend on a font's exact shapes. `bottom()` and `right()` lie inside a QRect,
  // hence the `<=`.
  const auto inkAt = [&view](QRect area) {
    const QImage image = view.grab().toImage();
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
  };
  QVERIFY(!inkAt(QRect(10, 10, 200, 140)));  // nothing selected: only the bitmap
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.select(session.elementItem(0));
  QVERIFY(inkAt(QRect(10, 10, 200, 40)));   // the title
  // The strip covers the rows from 130 to 147. Ink there shows that the last of the four lines is
  // drawn, and not just the title.
  QVERIFY(inkAt(QRect(10, 130, 200, 18)));  // the fourth line
  session.select(session.programItem());
  QVERIFY(!inkAt(QRect(10, 10, 200, 140)));
}

void MainWindowTest::rootLabelEditChangesCaptionAndOutput() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.activate();
  session.select(session.rootItem());
  session.tree().editItem(session.rootItem(), 0);
  // The view creates the label's editor as a child of its viewport while an edit is open, so it
  // can be found there. It must be looked up again for each edit, because the view discards it
  // afterwards.
  auto *editor = session.tree().viewport()->findChild<QLineEdit *>();
  QVERIFY(editor);
  editor->setText(session.environment.current() + "renamed.mpg");
  QTest::keyClick(editor, Qt::Key_Return);
  const QString renamed = session.environment.current() + "renamed.mpg";
  QTRY_COMPARE(session.rootItem()->text(0), renamed);  // the editor commits from the event loop
  QCOMPARE(QString::fromStdString(session.app.doc.tree.root()->text), renamed);
  QCOMPARE(session.frame().windowTitle(), renamed + " - Quillery Plexwright");
  // A cancelled edit changes nothing.
  session.tree().editItem(session.rootItem(), 0);
  editor = session.tree().viewport()->findChild<QLineEdit *>();
  QVERIFY(editor);
  editor->setText("other.mpg");
  QTest::keyClick(editor, Qt::Key_Escape);
  // The editor is removed through the event loop. Checking the label earlier would prove nothing,
  // since the edit might not have been finished yet.
  QTRY_VERIFY(!session.tree().viewport()->findChild<QLineEdit *>());
  QCOMPARE(session.rootItem()->text(0), renamed);
}

void MainWindowTest::otherLabelEditsRevert() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.activate();
  for (QTreeWidgetItem *item : {session.programItem(), session.elementItem(0)}) {
    const QString before = item->text(0);
    session.select(item);
    session.tree().editItem(item, 0);
    auto *editor = session.tree().viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText("changed");
    QTest::keyClick(editor, Qt::Key_Return);
    // The old text is also there just after the key press, before the edit has been committed. The
    // wait for the editor to go makes the comparison below test the reverting.
    QTRY_VERIFY(!session.tree().viewport()->findChild<QLineEdit *>());
    QCOMPARE(item->text(0), before);
  }
  QCOMPARE(session.frame().windowTitle(), session.environment.current() + "show.mpg - Quillery Plexwright");
}

void MainWindowTest::deleteProgram() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.addProgram();
  session.activate();
  // Selecting an Element and then its Program goes through both states of the document before the
  // deletion. The two Programs look alike, so the checks after it count what is left in the view
  // and in the document.
  session.select(session.elementItem(0));
  session.select(session.programItem());
  QVERIFY(session.frame().runCommand(kCmdDelete));
  QCOMPARE(session.rootItem()->childCount(), 1);
  QCOMPARE(session.app.doc.tree.root()->children.size(), size_t(1));
  QVERIFY(!session.app.doc.currentElement());
  // The deletion must leave nothing selected. If the selection moved on to a neighbour, pressing
  // Delete again would remove that as well.
  QVERIFY(!session.tree().selectedNode());
  // The remaining Program is the second one, with its elements.
  QCOMPARE(session.programItem()->childCount(), 2);
  QCOMPARE(session.elementItem(1)->text(0), QString("AC3 Audio Element"));
}

void MainWindowTest::deleteKeyDeletesTheSelection() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.activate();
  session.select(session.elementItem(0));
  QVERIFY(session.app.doc.currentElement());
  // The Delete key goes to the tree itself, which must have the focus, so `activate` was called
  // first. The view and the document are both checked after it, because they hold separate trees
  // that have to stay in step.
  QTest::keyClick(&session.tree(), Qt::Key_Delete);
  QCOMPARE(session.programItem()->childCount(), 1);
  QCOMPARE(session.elementItem(0)->text(0), QString("AC3 Audio Element"));
  QCOMPARE(session.app.doc.tree.root()->children[0]->children.size(), size_t(1));
  QVERIFY(!session.app.doc.currentElement());
  // Nothing selected: the key does nothing.
  QTest::keyClick(&session.tree(), Qt::Key_Delete);
  QCOMPARE(session.programItem()->childCount(), 1);
  session.select(session.programItem());
  QTest::keyClick(&session.tree(), Qt::Key_Delete);
  QCOMPARE(session.rootItem()->childCount(), 0);
  QVERIFY(session.app.doc.tree.root()->children.empty());
}

void MainWindowTest::deleteRootEmptiesProject() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.activate();
  session.select(session.rootItem());
  QVERIFY(session.frame().runCommand(kCmdDelete));
  // Deleting the root removes its Programs with it and leaves no project at all, the same state as
  // before New Project.
  QCOMPARE(session.tree().topLevelItemCount(), 0);
  QVERIFY(!session.app.doc.tree.root());
}

void MainWindowTest::contextMenuBySelection() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.activate();
  const QPoint click(200, 200);
  // `contextMenuFor` only decides: it returns the popup that suits the selected node, or null
  // without one, and puts the position in its optional last argument. Thus most cases are tested
  // without opening a menu.
  QVERIFY(!session.frame().contextMenuFor(click, false));  // nothing selected
  session.select(session.rootItem());
  QPoint where;
  QCOMPARE(session.frame().contextMenuFor(click, false, &where), session.frame().popup(Popup::Root));
  QCOMPARE(where, click);
  // From the keyboard: 5 pixels into the frame's client area.
  QCOMPARE(session.frame().contextMenuFor(QPoint(-1, -1), true, &where), session.frame().popup(Popup::Root));
  QCOMPARE(where, session.frame().centralWidget()->mapToGlobal(QPoint(5, 5)));
  session.select(session.programItem());
  QCOMPARE(session.frame().contextMenuFor(click, false), session.frame().popup(Popup::Program));
  session.select(session.elementItem(1));
  QCOMPARE(session.frame().contextMenuFor(click, false), session.frame().popup(Popup::Element));
  // The menu key opens the root's popup near the window's corner.
  session.select(session.rootItem());
  QMenu *shown = nullptr;
  QPoint shownAt;
  // The signal tells which popup was opened and where. The menu is still open when `sendEvent`
  // returns, so the test can look at both values and must then close it.
  connect(&session.frame(), &CMainFrame::contextMenuShown, this, [&](QMenu *menu, const QPoint &at) {
    shown = menu;
    shownAt = at;
  });
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(-1, -1));
  QApplication::sendEvent(session.tree().viewport(), &key);
  QCOMPARE(shown, session.frame().popup(Popup::Root));
  QCOMPARE(shownAt, session.frame().centralWidget()->mapToGlobal(QPoint(5, 5)));
  shown->close();
}

void MainWindowTest::rightClickInDetailPaneShowsNoMenu() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.activate();
  session.select(session.elementItem(0));
  QVERIFY(session.app.doc.currentElement());
  QMenu *shown = nullptr;
  connect(&session.frame(), &CMainFrame::contextMenuShown, this,
          [&](QMenu *menu, const QPoint &) { shown = menu; });
  CMuxcraftView &view = *session.frame().detailView();
  // QTest delivers just the mouse press and release to the widget, so the context menu event that
  // a real right-click brings along is sent by hand.
  QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(50, 50));
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50), view.mapToGlobal(QPoint(50, 50)));
  QApplication::sendEvent(&view, &click);
  QVERIFY(!shown);
  // A press in the detail pane clears the tree's selection and the document's current Element,
  // which is why the right-click that follows in the tree finds nothing to show a menu for.
  QVERIFY(!session.app.doc.currentElement());
  QVERIFY(!session.tree().selectedNode());
  // Back in the tree, a right-click on an element does not select it: still no menu.
  const QRect rect = session.tree().visualItemRect(session.elementItem(0));
  QTest::mouseClick(session.tree().viewport(), Qt::RightButton, {}, rect.center());
  QVERIFY(!session.tree().selectedNode());
  QContextMenuEvent again(QContextMenuEvent::Mouse, rect.center(),
                          session.tree().viewport()->mapToGlobal(rect.center()));
  QApplication::sendEvent(session.tree().viewport(), &again);
  QVERIFY(!shown);
  // Selected with the left button, it has its menu.
  QTest::mouseClick(session.tree().viewport(), Qt::LeftButton, {}, rect.center());
  QCOMPARE(session.tree().selectedNode(), CLeftView::nodeOf(session.elementItem(0)));
  // The click brings the element to the document, so the detail view shows it.
  QVERIFY(session.app.doc.currentElement());
  QCOMPARE(session.app.doc.currentElement(),
           ProjectTree::recordOf(CLeftView::nodeOf(session.elementItem(0))));
  // The same event that brought no menu a moment ago brings the Element's popup now. The only
  // difference is the left click in between, so it is the selection that decides.
  QApplication::sendEvent(session.tree().viewport(), &again);
  QCOMPARE(shown, session.frame().popup(Popup::Element));
  shown->close();
}

void MainWindowTest::detailPaneClickDisablesTreeCommands() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.activate();
  QVERIFY(session.frame().action(kCmdInsertProgram)->isEnabled());
  QTest::mouseClick(session.frame().detailView(), Qt::LeftButton, {}, QPoint(20, 20));
  // The active pane changes with the focus, and Insert Program and Delete belong to the tree.
  // While the detail pane is active, their actions are disabled and `runCommand` returns false
  // without showing the wizard.
  QTRY_VERIFY(!session.frame().treeIsActive());
  QVERIFY(!session.frame().action(kCmdInsertProgram)->isEnabled());
  QVERIFY(!session.frame().action(kCmdDelete)->isEnabled());
  QVERIFY(!session.frame().runCommand(kCmdInsertProgram));
  QTest::mouseClick(session.tree().viewport(), Qt::LeftButton, {}, QPoint(5, 100));
  QTRY_VERIFY(session.frame().treeIsActive());
  QVERIFY(session.frame().action(kCmdInsertProgram)->isEnabled());
}

void MainWindowTest::doubleClickRootRunsInsertProgram() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.activate();
  // A real double-click starts with an ordinary click that selects the item, so that one is sent
  // first.
  const auto doubleClick = [&](QTreeWidgetItem *item) {
    const QRect rect = session.tree().visualItemRect(item);
    QTest::mouseClick(session.tree().viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(session.tree().viewport(), Qt::LeftButton, {}, rect.center());
  };
  doubleClick(session.elementItem(0));
  doubleClick(session.programItem());
  QVERIFY(session.app.ui.hooks.unscriptedDialogs.empty());
  doubleClick(session.rootItem());
  // No script was queued for the wizard, so the hooks note its title as an unscripted dialog. An
  // empty list after the first two double-clicks therefore means that neither opened anything.
  QCOMPARE(session.app.ui.hooks.unscriptedDialogs, std::vector<std::string>{"New Program Wizard"});
}

void MainWindowTest::verboseToggleShowsWindowForOneSecond() {
  Session session;
  QStringList shown;
  // The little window is up only while the command waits, so it has to be looked for from inside
  // the wait. The replaced hook records the time and returns at once, and the test does not spend
  // the two seconds.
  session.app.ui.hooks.wait = [&](int milliseconds) {
    session.recorder.waits.push_back(milliseconds);
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "VerboseWindow" && widget->isVisible())
        shown << widget->windowTitle() + ": " + widget->findChild<QLabel *>()->text();
  };
  QVERIFY(session.frame().runCommand(kCmdToggleVerbose));
  QVERIFY(session.app.verboseMessaging);
  QVERIFY(session.frame().runCommand(kCmdToggleVerbose));
  QVERIFY(!session.app.verboseMessaging);
  QCOMPARE(session.recorder.waits, std::vector<int>({1000, 1000}));
  QCOMPARE(shown, QStringList({"Plexwright: Turning Verbose Messaging On.",
                               "Plexwright: Turning Verbose Messaging Off."}));
  // Once the command has returned, no such window may be visible. A hidden one is allowed.
  for (QWidget *widget : QApplication::topLevelWidgets())
    QVERIFY(!(widget->objectName() == "VerboseWindow" && widget->isVisible()));
}

void MainWindowTest::helpOpensOwnPages() {
  Session session;
  QList<QUrl> opened;
  // Replacing `openUrl` keeps a browser from being started and records what would have been
  // opened.
  session.app.openUrl = [&](const QUrl &url) {
    opened << url;
    return true;
  };
  QVERIFY(session.frame().runCommand(kCmdHelp));
  QCOMPARE(opened.size(), 1);
  QVERIFY(opened[0].isLocalFile());
  QVERIFY(opened[0].toLocalFile().endsWith("help/index.html"));
  QVERIFY(QFile::exists(opened[0].toLocalFile()));
}

void MainWindowTest::aboutBoxUpdateButton() {
  Session session;
  QList<QUrl> opened;
  bool browserWorks = true;
  session.app.openUrl = [&](const QUrl &url) {
    opened << url;
    return browserWorks;
  };
  bool stayedOpen = false;
  session.app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
    auto &box = static_cast<AboutBox &>(dialog);
    box.updateButton()->click();
    QTest::keyClick(&box, Qt::Key_Escape);  // like the update button
    // The first two tries, the button and then Escape, open the page. From here on the browser
    // fails, so the third try gives a message and leaves the box open for its OK button: three
    // addresses recorded, one message.
    browserWorks = false;
    box.updateButton()->click();
    stayedOpen = box.isVisible();
    box.okButton()->click();
  });
  QVERIFY(session.frame().runCommand(kCmdAbout));
  QVERIFY(stayedOpen);
  QCOMPARE(opened.size(), 3);
  QCOMPARE(opened[0].toString(), QString(kDefaultUpdatePage));
  QCOMPARE(session.recorder.messages,
           std::vector<std::string>{browserFailedText(kDefaultUpdatePage).toStdString()});
  QVERIFY(QString::fromStdString(session.recorder.messages[0])
              .startsWith("Attempt to execute Internet Explorer failed.  "));
}

void MainWindowTest::splashClosesOnKeyPress() {
  Session session;
  session.activate();
  // The splash can go away by itself while the test still refers to it. A QPointer becomes null
  // when its object is deleted, so each later check asks whether the window is gone or hidden.
  QPointer<SplashWindow> splash = SplashWindow::showSplash(&session.frame());
  QVERIFY(splash);
  QVERIFY(splash->isVisible());
  QCOMPARE(SplashWindow::showSplash(&session.frame()), splash.data());  // not shown twice
  // The key goes to the tree and not to the splash, so the splash has to notice input meant for
  // other widgets too. The mouse press on the detail view below checks the same thing.
  QTest::keyClick(&session.tree(), Qt::Key_Down);
  QTRY_VERIFY(!splash || !splash->isVisible());
  // A mouse press closes the next one.
  splash = SplashWindow::showSplash(&session.frame());
  QVERIFY(splash && splash->isVisible());
  QTest::mouseClick(session.frame().detailView(), Qt::LeftButton, {}, QPoint(20, 20));
  QTRY_VERIFY(!splash || !splash->isVisible());
}

void MainWindowTest::splashCentredOverTheMainWindow() {
  Session session;
  session.activate();
  QPointer<SplashWindow> splash = SplashWindow::showSplash(&session.frame());
  QVERIFY(splash && splash->isVisible());
  const auto offCentre = [&] {
    // The large value makes the check fail with a number in the message instead of using a window
    // that no longer exists.
    if (!splash) return 9999;  // closed by its timer
    const QPoint d = splash->frameGeometry().center() - session.frame().frameGeometry().center();
    // The distance is the sum of the horizontal and vertical offsets. Centring windows of odd and
    // even sizes rounds by a pixel each way, so up to 2 is accepted.
    return d.manhattanLength();
  };
  QVERIFY(offCentre() <= 2);
  // The window manager places the main window after it is shown; the user may move it at once.
  session.frame().move(session.frame().pos() + QPoint(240, 130));
  QTRY_VERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
  session.frame().resize(1000, 700);
  QTRY_VERIFY2(offCentre() <= 2, qPrintable(QString::number(offCentre())));
  // It is hidden explicitly so that it does not stay up until its timer runs out.
  if (splash) splash->hideSplash();
}

void MainWindowTest::messageBoxesAreDialogsWithTheirCaption() {
  Session session;
  session.app.ui.hooks.message = nullptr;  // the real boxes
  struct Seen {
    Qt::WindowFlags flags;
    int width = 0;
    int needed = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
  };
  QList<Seen> seen;
  const auto look = [&](QDialog &dialog) {
    // The cast holds because the only dialogs opened here are message boxes. Everything is copied
    // before `accept`, since the box may not exist any more when the checks are made.
    auto &box = static_cast<QMessageBox &>(dialog);
    seen << Seen{box.windowFlags(), box.width(), messageBoxMinimumWidth(box.fontMetrics()), box.icon(),
                 box.windowTitle()};
    box.accept();
  };
  session.app.ui.hooks.dialogScript.push_back(look);
  session.app.ui.tell("Unsupported File Type");
  session.app.ui.hooks.dialogScript.push_back(look);
  session.app.ui.tellSummary("Stream /x.mpg Complete");
  // The third box has a script of its own that just presses Cancel, so only the first two are in
  // `seen`.
  session.app.ui.hooks.dialogScript.push_back(
      [](QDialog &dialog) { static_cast<QMessageBox &>(dialog).button(QMessageBox::Cancel)->click(); });
  QCOMPARE(int(session.app.ui.showMessage("Save?", MessageButtons::YesNoCancel)), int(MessageAnswer::Cancel));
  QCOMPARE(seen.size(), 2);
  for (const Seen &box : seen) {
    QCOMPARE(box.caption, QString("The Plexwright"));
    // This flag switches the default window decorations off, so a title bar button appears only if
    // it is asked for. Close is there; minimize and maximize are not.
    QVERIFY(box.flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(box.flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!box.flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!box.flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY2(box.width >= box.needed, qPrintable(QString("%1 < %2").arg(box.width).arg(box.needed)));
  }
  // A problem warns; a result informs.
  QCOMPARE(int(seen[0].icon), int(QMessageBox::Warning));
  QCOMPARE(int(seen[1].icon), int(QMessageBox::Information));
}

void MainWindowTest::splashByCommandLine() {
  QVERIFY(splashAllowed({"plexwright"}));
  QVERIFY(splashAllowed({"plexwright", "show.mpg"}));
  QVERIFY(!splashAllowed({"plexwright", "-Embedding"}));
  QVERIFY(!splashAllowed({"plexwright", "/Automation"}));
  QVERIFY(!splashAllowed({"plexwright", "--no-splash"}));
  // The lines above test the decision by itself; from here a real start without any option has to
  // show the splash. It is then hidden, and `current()` becomes null once the event loop has dealt
  // with it.
  ShellEnvironment environment;
  PlexwrightApp app;
  app.start({"plexwright"});
  QVERIFY(SplashWindow::current() && SplashWindow::current()->isVisible());
  SplashWindow::current()->hideSplash();
  QTRY_VERIFY(!SplashWindow::current());
}

void MainWindowTest::startInstallsDefaultEncoderSettings() {
  ShellEnvironment environment;
  const QString installed = environment.root() + "Pixenc.ini";
  // The file is removed first in case the environment has put one there, so what is read back has
  // been installed by this start.
  QFile::remove(installed);
  {
    PlexwrightApp app;
    app.start({"plexwright", "--no-splash"});
    QCOMPARE(readFile(installed), readFile(PLEXWRIGHT_SOURCE_DIR "/resources/Pixenc.ini"));
  }
  // One that is there stays as it is.
  writeFile(installed, "edited\r\n");
  // The first app was confined to the inner block and has ended. This is a separate start that
  // finds the edited file and must not replace it with the default.
  PlexwrightApp app;
  app.start({"plexwright", "--no-splash"});
  QCOMPARE(readFile(installed), std::string("edited\r\n"));
}

void MainWindowTest::settingsWrittenAtTheEnd() {
  ShellEnvironment environment;
  {
    // The inner block ends the app. The file must not exist before the closing brace and must hold
    // the new path after it, which shows that the settings are written on destruction, here
    // without a line ending.
    PlexwrightApp app;
    app.start({"plexwright", "--no-splash"});
    app.settings.outputDirectory = "/srv/out/";
    app.settings.outputFileName = "late.mpg";
    QVERIFY(!QFile::exists(environment.root() + "Plexwright.ini"));
  }
  QCOMPARE(readFile(environment.root() + "Plexwright.ini"), std::string("/srv/out/late.mpg"));
}

void MainWindowTest::projectSavedAndOpenedAgain() {
  Session session;
  const QString video = session.environment.fixtureCopy("video_480i.m2v", "clip.mpv");
  const QString audio = session.environment.fixtureCopy("audio_48k.ac3", "sound.ac3");
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  session.app.doc.tree.root()->children[0]->children[0]->record->filePath = video.toStdString();
  session.app.doc.tree.root()->children[0]->children[0]->record->pid = 40;
  session.app.doc.tree.root()->children[0]->children[1]->record->filePath = audio.toStdString();
  session.app.doc.state.terminationOn = true;
  // The text of the project is the reference for the whole test: the saved file must contain
  // exactly this, and the document must produce it again after opening.
  const std::string before = session.app.doc.projectText();
  QVERIFY(session.app.doc.isModified());
  // Save asks for a name (the output's, as a project) the first time, not again after.
  const QString saved = session.environment.current() + "show.pwp";
  session.recorder.files = {saved.toStdString()};
  QVERIFY(session.frame().runCommand(kCmdSave));
  QCOMPARE(session.recorder.fileRequests.back().filter,
           std::string("Plexwright Projects (*.pwp)|*.pwp|All Files (*.*)|*.*||"));
  // The proposed name is the output path with its extension changed, so show.mpg gives show.pwp.
  QCOMPARE(session.recorder.fileRequests.back().initialPath, saved.toStdString());
  QCOMPARE(readFile(saved), before);
  QVERIFY(!session.app.doc.isModified());
  // The count is taken after the first Save. If it is unchanged after the second, the project has
  // remembered its file and no dialog was shown.
  const size_t asked = session.recorder.fileRequests.size();
  QVERIFY(session.frame().runCommand(kCmdSave));
  QCOMPARE(session.recorder.fileRequests.size(), asked);

  // A new project, then the saved one opened: the same tree, records and termination.
  session.newProject(session.environment.current() + "other.mpg");
  QCOMPARE(session.rootItem()->childCount(), 0);
  // Changing the termination counts as a modification, so Open asks whether to save. The answer No
  // lets the change go, and the check further down that termination is on again shows that the
  // value came from the file.
  session.app.doc.state.terminationOn = false;  // a change, discarded below
  session.recorder.answers = {MessageAnswer::No};
  session.recorder.files = {saved.toStdString()};
  QVERIFY(session.frame().runCommand(kCmdOpen));
  QCOMPARE(QString::fromStdString(session.app.doc.projectText()), QString::fromStdString(before));
  QVERIFY(session.app.doc.state.terminationOn);
  QVERIFY(!session.app.doc.isModified());
  QCOMPARE(session.rootItem()->text(0), session.environment.current() + "show.mpg");
  QCOMPARE(session.frame().windowTitle(), session.environment.current() + "show.mpg - Quillery Plexwright");
  QCOMPARE(session.programItem()->childCount(), 2);
  QCOMPARE(session.elementItem(1)->text(0), QString("AC3 Audio Element"));
  QVERIFY(session.rootItem()->isExpanded() && session.programItem()->isExpanded());
  // Selecting an opened element shows its record; the next video Element follows the project's PIDs.
  session.activate();
  session.select(session.elementItem(0));
  QVERIFY(session.app.doc.currentElement());
  QCOMPARE(session.app.doc.currentElement()->fileName, std::string("clip.mpv"));
  // The video was given PID 40 before saving, so the next one continues at 41 and not at the
  // number a new project would start with.
  QCOMPARE(session.app.doc.state.nextVideoPid, 41);
  QCOMPARE(session.app.doc.state.nextAudioPid, 36);
}

void MainWindowTest::openRefusesBrokenOrIncompleteProjects() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();  // its files are not there
  // The paths become bare file names, yet the message expected below names them in full. This
  // shows that a relative path is resolved against the directory of the project file.
  for (const auto &element : session.app.doc.tree.root()->children[0]->children)
    element->record->filePath = element->record->fileName;  // taken from the project's folder
  const QString saved = session.environment.current() + "show.pwp";
  session.recorder.files = {saved.toStdString()};
  QVERIFY(session.frame().runCommand(kCmdSave));
  const QString garbage = session.environment.current() + "garbage.pwp";
  // The unknown key stands on the fourth line, which is the line number the message has to give.
  writeFile(garbage, "[Project]\nformat=1\noutput=/o.mpg\nspeed=fast\n");
  const std::string before = session.app.doc.projectText();
  session.recorder.messages.clear();
  session.recorder.files = {saved.toStdString(), garbage.toStdString()};
  // `runCommand` returns true for both refused files: it tells that the command was carried out,
  // not that a project was opened. The refusal shows in the messages and in the unchanged
  // document.
  QVERIFY(session.frame().runCommand(kCmdOpen));
  QVERIFY(session.frame().runCommand(kCmdOpen));
  QCOMPARE(session.recorder.messages,
           (std::vector<std::string>{
               "The project " + saved.toStdString() + " names files that are not there:\n    " +
                   session.environment.current().toStdString() + "clip.mpv\n    " +
                   session.environment.current().toStdString() + "sound.ac3\nThe project was not opened.",
               "The project file " + garbage.toStdString() +
                   " cannot be read: line 4: unknown key \"speed\" in the [Project] section"}));
  // The project that was open stays as it was.
  QCOMPARE(session.app.doc.projectText(), before);
  QCOMPARE(session.rootItem()->childCount(), 1);
}

void MainWindowTest::unsavedChangesAreAskedAbout() {
  Session session;
  session.newProject(session.environment.current() + "show.mpg");
  QVERIFY(!session.app.doc.isModified());  // a new project loses nothing
  session.addProgram();
  QVERIFY(session.app.doc.isModified());
  session.recorder.messages.clear();
  const size_t dialogs = session.recorder.fileRequests.size();

  // Cancel: New Project, Open and Exit do nothing.
  session.recorder.answers = {MessageAnswer::Cancel, MessageAnswer::Cancel, MessageAnswer::Cancel};
  QVERIFY(session.frame().runCommand(kCmdNewProject));
  QVERIFY(session.frame().runCommand(kCmdOpen));
  QVERIFY(session.frame().runCommand(kCmdExit));
  QCOMPARE(session.recorder.messages, std::vector<std::string>(3, kSaveChangesQuestion));
  QCOMPARE(session.recorder.fileRequests.size(), dialogs);
  QVERIFY(session.frame().isVisible());
  QCOMPARE(session.rootItem()->childCount(), 1);

  // Yes saves first, then goes on: here New Project, which asks for the output.
  const QString saved = session.environment.current() + "kept.pwp";
  session.recorder.answers = {MessageAnswer::Yes};
  // The first path is for Save, the second answer cancels the output dialog of New Project. The
  // project is gone all the same: it is dropped before the new output is asked for, which is why
  // the root is null afterwards.
  session.recorder.files = {saved.toStdString(), std::nullopt};
  QVERIFY(session.frame().runCommand(kCmdNewProject));
  QVERIFY(QString::fromStdString(readFile(saved)).contains("[Element]\nkind=ac3\n"));
  QVERIFY(!session.app.doc.tree.root());

  // No discards: Exit closes the window.
  session.newProject(session.environment.current() + "show.mpg");
  session.addProgram();
  // Renaming the root is a change to the document as well, because its text is the output path.
  session.tree().topLevelItem(0)->setText(0, session.environment.current() + "renamed.mpg");
  QVERIFY(session.app.doc.isModified());
  session.recorder.messages.clear();
  session.recorder.answers = {MessageAnswer::No};
  QVERIFY(session.frame().runCommand(kCmdExit));
  QCOMPARE(session.recorder.messages, std::vector<std::string>{kSaveChangesQuestion});
  QVERIFY(!session.frame().isVisible());
}

void MainWindowTest::projectArgumentsOfTheCommandLine() {
  ShellEnvironment environment;
  const QString here = QDir::currentPath() + "/";
  QCOMPARE(projectArguments({"plexwright"}), QStringList());
  // Anything starting with a dash or named like the automation switch is not taken as a project,
  // and an empty argument is skipped. A single dash is the exception in the next case and counts
  // as a file name.
  QCOMPARE(projectArguments({"plexwright", "--no-splash", "-Embedding", "/Automation", ""}), QStringList());
  // A relative name is made absolute from the current directory, so it still means the same file
  // if that directory changes later.
  QCOMPARE(projectArguments({"plexwright", "--no-splash", "show.pwp"}), QStringList{here + "show.pwp"});
  QCOMPARE(projectArguments({"plexwright", "/srv/a.pwp", "-", "-x"}),
           (QStringList{"/srv/a.pwp", here + "-"}));
}

void MainWindowTest::commandLineOpensTheProject() {
  ShellEnvironment environment;
  const QString saved = saveShowProject(environment);
  Recorder recorder;
  PlexwrightApp app;
  recorder.attach(app.ui);
  // Named relative to the current directory, as a shell passes it.
  QVERIFY(app.start({"plexwright", "--no-splash", "show.pwp"}));
  QCOMPARE(recorder.messages, std::vector<std::string>{});
  QCOMPARE(recorder.fileRequests.size(), size_t(0));
  // The relative argument has become the full path, and the later Save without a dialog depends on
  // this path being stored.
  QCOMPARE(QString::fromStdString(app.doc.projectPath()), saved);
  QVERIFY(!app.doc.isModified());
  CLeftView &tree = *app.frame()->leftView();
  QCOMPARE(tree.topLevelItemCount(), 1);
  QTreeWidgetItem *root = tree.topLevelItem(0);
  QCOMPARE(root->text(0), environment.current() + "show.mpg");
  QCOMPARE(root->childCount(), 1);
  QTreeWidgetItem *program = root->child(0);
  QCOMPARE(program->childCount(), 2);
  QCOMPARE(program->child(1)->text(0), QString("AC3 Audio Element"));
  QCOMPARE(QString::fromStdString(app.doc.tree.root()->children[0]->children[0]->record->filePath),
           environment.current() + "clip.mpv");
  QVERIFY(root->isExpanded() && program->isExpanded());
  // The caption shows the output of the project and not the name of the project file.
  QCOMPARE(app.frame()->windowTitle(), environment.current() + "show.mpg - Quillery Plexwright");
  // Save writes back to the file it came from without asking for a name.
  QVERIFY(app.frame()->runCommand(kCmdSave));
  QCOMPARE(recorder.fileRequests.size(), size_t(0));
}

void MainWindowTest::commandLineProjectRefusedAsOpenRefusesIt_data() {
  QTest::addColumn<QString>("name");
  // The directory is known only when the test runs, so the rows carry placeholders that are filled
  // in just before the comparison.
  QTest::addColumn<QString>("message");  // {path}: the project's path, {dir}: the current directory
  QTest::newRow("missing") << "gone.pwp"
                           << "Couldn't open the project file {path}: No such file or directory";
  QTest::newRow("not a project")
      << "garbage.pwp"
      << "The project file {path} cannot be read: line 4: unknown key \"speed\" in the "
         "[Project] section";
  QTest::newRow("files not there")
      << "show.pwp"
      << "The project {path} names files that are not there:\n    {dir}clip.mpv\n    "
         "{dir}sound.ac3\nThe project was not opened.";
  QTest::newRow("a folder") << "folder.pwp"
                            << "The project file {path} is not a regular file.";
}

void MainWindowTest::commandLineProjectRefusedAsOpenRefusesIt() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  ShellEnvironment environment;
  saveShowProject(environment);
  // The media files are deleted after the project was saved, which makes show.pwp the row with
  // absent files. The other rows fail before media files matter, so all four can share one setup.
  QFile::remove(environment.current() + "clip.mpv");
  QFile::remove(environment.current() + "sound.ac3");
  writeFile(environment.current() + "garbage.pwp", "[Project]\nformat=1\noutput=/o.mpg\nspeed=fast\n");
  QDir(environment.current()).mkdir("folder.pwp");
  const QString path = environment.current() + name;

  Recorder recorder;
  PlexwrightApp app;
  recorder.attach(app.ui);
  // A refused project does not stop the start: `start` returns true, and the window is open with
  // no project in it.
  QVERIFY(app.start({"plexwright", "--no-splash", path}));
  QCOMPARE(recorder.messages.size(), size_t(1));
  QCOMPARE(QString::fromStdString(recorder.messages[0]),
           message.replace("{path}", path).replace("{dir}", environment.current()));
  QCOMPARE(recorder.fileRequests.size(), size_t(0));
  QVERIFY(app.frame()->isVisible());
  QVERIFY(!app.doc.tree.root());
  QCOMPARE(app.frame()->leftView()->topLevelItemCount(), 0);
  // File > Open Project on the same file says the same.
  recorder.files = {path.toStdString()};
  // Comparing the second message with the first, and not with the row's text again, ties both ways
  // of opening to the same wording.
  QVERIFY(app.frame()->runCommand(kCmdOpen));
  QCOMPARE(recorder.messages.size(), size_t(2));
  QCOMPARE(recorder.messages[1], recorder.messages[0]);
}

void MainWindowTest::programRefusesTwoProjects() {
  ShellEnvironment environment;
  // The refusal ends in an exit code and text on standard error, so it is tested on the real
  // program in a process of its own. The offscreen platform lets it run without a display.
  QProcess program;
  program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  program.start(PLEXWRIGHT_BINARY_DIR "/app/shell/plexwright",
                {"-platform", "offscreen", "--no-splash", "a.pwp", "b.pwp"});
  // If the program opened its window instead of refusing, it would not end by itself; the limit of
  // 30 seconds turns that into a failure.
  QVERIFY(program.waitForFinished(30000));
  // The exit code means something only if the program ended by itself, so a crash is ruled out
  // before the code is compared.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 2);
  // Qt may warn first about the environment.
  QVERIFY(
      program.readAllStandardError().contains("plexwright: only one project can be opened at a time\n"
                                              "Usage: plexwright [OPTION]... [PROJECT.pwp]\n"));
}

QTEST_MAIN(MainWindowTest)
#include "shell_main_window_test.moc"
