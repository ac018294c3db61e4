// The New Program Wizard through the main window: pages and button states, Add with real files,
// the element list's texts, icons and bold cells, termination, Finish and Cancel, and the tree.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "project/add_element.h"
#include "project/element_list.h"
#include "project/wizard_buttons.h"
#include "shell/animation_label.h"
#include "shell/artwork.h"
#include "shell/cleft_view.h"
#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/element_list_ctrl.h"
#include "shell/extraction_progress_window.h"
#include "shell/new_program_wizard.h"
#include "shell/plexwright_app.h"
#include "shell/targa_info_dialog.h"
#include "shell/transport_stream_dialog_box.h"
#include "shell_test_support.h"
#include "test_command.h"

using namespace plexwright;
using namespace plexwright::test;

namespace {

// A started application with a new project, ready for Insert Program. The member order matters:
// the environment is built before the application and destroyed after it, so the private root and
// current directory are in place for the application's whole life. The hooks also refer to the
// recorder, which therefore outlives the application too.
struct Session {
  ShellEnvironment environment;
  Recorder recorder;
  PlexwrightApp app;
  Session() {
    // The hooks are attached before the start, so that a message box during start-up is recorded
    // instead of waiting for a person.
    recorder.attach(app.ui);
    app.start({"plexwright", "--no-splash"});
    // The answer to the file dialog of New Project; it has to be queued before the command runs.
    recorder.files.push_back((environment.current() + "show.mpg").toStdString());
    app.frame()->runCommand(kCmdNewProject);
  }
  CLeftView &tree() { return *app.frame()->leftView(); }
  // Runs Insert Program with `drive` working the wizard.
  void insert(std::function<void(CNewProgramWizard &)> drive) {
    // The wizard runs inside the command, so its script is queued first. The function is captured
    // by value and called with the dialog once it is open. A script may queue more scripts for
    // dialogs that the wizard itself opens.
    app.ui.hooks.dialogScript.push_back(
        [drive](QDialog &dialog) { drive(static_cast<CNewProgramWizard &>(dialog)); });
    QVERIFY(app.frame()->runCommand(kCmdInsertProgram));
    // An empty queue shows that the wizard and each dialog scripted inside it really opened.
    QVERIFY(app.ui.hooks.dialogScript.empty());
  }
};

// Reads the state of the real buttons into the same structure that wizardButtons() returns, so the
// two can be compared. Next counts as available only when it is both visible and enabled, since
// the last page may hide it instead of disabling it. Finish keeps the two apart, because on an
// empty list it is shown but disabled.
WizardButtons shownButtons(CNewProgramWizard &wizard) {
  WizardButtons buttons;
  buttons.back = wizard.button(QWizard::BackButton)->isEnabled();
  buttons.next =
      wizard.button(QWizard::NextButton)->isVisible() && wizard.button(QWizard::NextButton)->isEnabled();
  buttons.finishShown = wizard.button(QWizard::FinishButton)->isVisible();
  buttons.finishEnabled = buttons.finishShown && wizard.button(QWizard::FinishButton)->isEnabled();
  return buttons;
}

bool sameButtons(const WizardButtons &a, const WizardButtons &b) {
  return a.back == b.back && a.next == b.next && a.finishShown == b.finishShown &&
         a.finishEnabled == b.finishEnabled;
}

// QImage equality also looks at the size and the pixel format, so both sides are brought to ARGB32
// first. The icon is asked for at 16 by 16, and the expected picture must have that size to match.
bool sameImage(const QIcon &icon, const QPixmap &expected) {
  return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) ==
         expected.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A 24-bit uncompressed Targa of the given size.
void writeTarga(const QString &path, int width, int height) {
  // The fixed Targa header is 18 bytes; whatever is not set below stays zero, which means no image
  // ID and no colour map.
  std::string bytes(18, '\0');
  // Type 2 is an uncompressed true-colour image.
  bytes[2] = 2;
  // Sizes are stored low byte first: 1920 is 0x0780, so byte 12 gets 0x80 and byte 13 gets 0x07.
  bytes[12] = static_cast<char>(width & 0xFF);
  bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height & 0xFF);
  bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 24;
  // Three bytes a pixel, all the same dark grey: 720 by 480 gives 1036800 bytes.
  bytes.append(static_cast<size_t>(width * height * 3), '\x40');
  writeFile(path, bytes);
}

}  // namespace

// Each test makes its own Session, so none depends on what another one left in the project, the
// queues or the directories. The lambdas copy what they see into locals, and most comparisons wait
// until the wizard has closed, because a failed check inside a lambda leaves only that lambda and
// not the test.
class WizardTest : public QObject {
  Q_OBJECT
 private slots:
  void videoAndAc3ThroughFinish();
  void buttonStatesWithEmptyList();
  void boldTypeCellsOfFirstRows();
  void terminationClickSurvivesCancel();
  void longFormatTextsFit();
  void doubleClickOnRootShowsTheNewProgram();
  void cancelAddsNothing();
  void targaThroughInformationDialog();
  void mpegAudioAsksFrameRate();
  void transportStreamExtractedIntoTwoRows();
};

// Follows two elements from the file dialog through the list of the wizard into the tree and the
// document.
void WizardTest::videoAndAc3ThroughFinish() {
  Session session;
  const QString video = session.environment.fixtureCopy("video_480i.m2v", "clip.mpv");
  const QString audio = session.environment.fixtureCopy("audio_48k.ac3", "sound.ac3");
  // Replaces the whole queue. Each click on Add below takes one entry from the front, so this
  // order is also the order of the rows.
  session.recorder.files = {video.toStdString(), audio.toStdString()};
  QStringList captions;
  QList<QStringList> rows;
  session.insert([&](CNewProgramWizard &wizard) {
    captions << wizard.windowTitle();
    wizard.next();
    captions << wizard.windowTitle();
    wizard.page2()->addButton()->click();
    wizard.page2()->addButton()->click();
    ElementListCtrl &list = *wizard.page2()->listCtrl();
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < 6; ++column) cells << list.topLevelItem(row)->text(column);
      rows << cells;
    }
    QVERIFY(sameImage(list.topLevelItem(0)->icon(0), listImage(0)));
    QStringList headers;
    const double scale = columnScale(list.fontMetrics());
    for (int column = 0; column < 6; ++column) {
      headers << list.headerItem()->text(column);
      // The planned width is scaled to the font and rounded to the nearest pixel: a width of 61 at
      // a scale of 1.25 gives 76.25, and with 0.5 added it is cut to 76.
      QCOMPARE(list.columnWidth(column), int(kElementColumns[size_t(column)].width * scale + 0.5));
      // Nothing is cut: every text fits its cell.
      for (int row = 0; row < list.topLevelItemCount(); ++row) {
        // The first column also holds the 16 pixel icon and 8 pixels of spacing, so its text has
        // 24 pixels less to use.
        const int extra = column == 0 ? 16 + 8 : 0;
        QVERIFY2(list.fontMetrics().horizontalAdvance(list.topLevelItem(row)->text(column)) + extra <=
                     list.columnWidth(column),
                 qPrintable(list.topLevelItem(row)->text(column)));
      }
    }
    QCOMPARE(headers, QStringList({"File Name", "Type", "Length", "PID", "Format", "Bitrate"}));
    QVERIFY(sameImage(list.topLevelItem(1)->icon(0), listImage(2)));
    wizard.next();
    captions << wizard.windowTitle();
    // Finish closes the wizard and is what puts the rows into the project; the tree is checked
    // only after that.
    wizard.button(QWizard::FinishButton)->click();
  });
  QCOMPARE(captions, QStringList({"New Program Wizard - Welcome", "New Program Wizard - Insert Elements",
                                  "New Program Wizard - Finished..."}));
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].mid(0, 2), QStringList({"clip.mpv", "Video"}));
  // The video takes PID 33 and the audio 36, though only one video was added: the audio numbers do
  // not simply follow the last video.
  QCOMPARE(rows[0][3], QString("33"));
  // The fixture's sequence header gives 1.5 Mbit/s; 2.11 s of pictures at 29.97 frames a second.
  QCOMPARE(rows[0][5], QString("1.5 Mbps"));
  QCOMPARE(rows[0][2], QString("00:00:02.11"));
  QCOMPARE(rows[1], QStringList({"sound.ac3", "Audio", "--:--:--", "36", "Dolby Digital", "-----"}));
  // The fixture's square pixels match no standard format: listed all the same.
  QCOMPARE(session.recorder.messages, std::vector<std::string>{kNonStandardElement});
  QCOMPARE(rows[0][4], QString("Based on Video"));
  // The tree: root, one Program, the two elements in order, with their pictures, expanded.
  QTreeWidgetItem *root = session.tree().topLevelItem(0);
  QCOMPARE(root->childCount(), 1);
  QTreeWidgetItem *program = root->child(0);
  QCOMPARE(program->text(0), QString("Program"));
  QVERIFY(root->isExpanded() && program->isExpanded());
  QCOMPARE(program->childCount(), 2);
  QCOMPARE(program->child(0)->text(0), QString("Video Element"));
  QCOMPARE(program->child(1)->text(0), QString("AC3 Audio Element"));
  QVERIFY(sameImage(root->icon(0), treeImage(0)));
  QVERIFY(sameImage(program->icon(0), treeImage(1)));
  QVERIFY(sameImage(program->child(0)->icon(0), treeImage(2)));
  QVERIFY(sameImage(program->child(1)->icon(0), treeImage(4)));
  // Selecting the video element shows its record.
  session.tree().setCurrentItem(program->child(0));
  // The current element of the document follows the selection in the tree, so it is read after the
  // selection has changed.
  const ElementRecord *record = session.app.doc.currentElement();
  QVERIFY(record);
  QCOMPARE(record->fileName, std::string("clip.mpv"));
  // The record carries the same format text that the list of the wizard showed.
  QCOMPARE(QString::fromStdString(record->formatText), rows[0][4]);
}

// Walks forward and back through the pages and compares the buttons with wizardButtons(), whose
// second argument says whether the element list is empty. The walk shows that the states are set
// again on each visit and not only on the first.
void WizardTest::buttonStatesWithEmptyList() {
  Session session;
  const QString video = session.environment.fixtureCopy("video_480i.m2v", "clip.vbs");
  session.recorder.files = {video.toStdString()};
  session.insert([&](CNewProgramWizard &wizard) {
    QVERIFY(sameButtons(shownButtons(wizard), wizardButtons(WizardPage::Welcome, true)));
    // Visibility and enabling of Finish are also checked directly, so this does not rest on
    // wizardButtons() alone.
    QVERIFY(!wizard.button(QWizard::FinishButton)->isVisible());
    wizard.next();
    QVERIFY(sameButtons(shownButtons(wizard), wizardButtons(WizardPage::InsertElements, true)));
    wizard.back();
    QVERIFY(sameButtons(shownButtons(wizard), wizardButtons(WizardPage::Welcome, true)));
    wizard.next();
    wizard.next();
    // Empty list: Finish shown but disabled.
    QVERIFY(sameButtons(shownButtons(wizard), wizardButtons(WizardPage::Finished, true)));
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
    QVERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());
    wizard.back();
    QVERIFY(sameButtons(shownButtons(wizard), wizardButtons(WizardPage::InsertElements, true)));
    // With one element in the list, the last page is now expected to let Finish be pressed.
    wizard.page2()->addButton()->click();
    wizard.next();
    QVERIFY(sameButtons(shownButtons(wizard), wizardButtons(WizardPage::Finished, false)));
    QVERIFY(wizard.button(QWizard::CancelButton)->isEnabled());
    wizard.button(QWizard::FinishButton)->click();
  });
  // The visits to the pages before the file was added leave no trace: one element went in.
  QCOMPARE(session.tree().topLevelItem(0)->child(0)->childCount(), 1);
}

// The first video row and the first audio row have a bold Type cell, and later rows of the same
// kind do not. The names mix upper and lower case extensions to show that case makes no difference
// to the kind.
void WizardTest::boldTypeCellsOfFirstRows() {
  Session session;
  const QString first = session.environment.fixtureCopy("video_480i.m2v", "a.vbs");
  const QString second = session.environment.fixtureCopy("video_480i.m2v", "b.VBS");
  const QString audio = session.environment.fixtureCopy("audio_48k.ac3", "c.AC3");
  const QString audio2 = session.environment.fixtureCopy("audio_48k.ac3", "d.ac3");
  session.recorder.files = {first.toStdString(), second.toStdString(), audio.toStdString(),
                            audio2.toStdString()};
  QList<QList<bool>> bold;
  QStringList pids;
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    for (int i = 0; i < 4; ++i) wizard.page2()->addButton()->click();
    ElementListCtrl &list = *wizard.page2()->listCtrl();
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
      QList<bool> cells;
      for (int column = 0; column < 6; ++column) cells << list.topLevelItem(row)->font(column).bold();
      bold << cells;
      pids << list.topLevelItem(row)->text(3);
    }
    // The cells are already copied, so the wizard can be dropped without adding a Program.
    wizard.reject();
  });
  // Each kind counts up from its own first PID: 33 and 34 for video, 36 and 37 for audio.
  QCOMPARE(pids, QStringList({"33", "34", "36", "37"}));
  // Column 1 is Type, the only one that may be bold.
  const QList<bool> boldType = {false, true, false, false, false, false};
  const QList<bool> normal = {false, false, false, false, false, false};
  QCOMPARE(bold, QList<QList<bool>>({boldType, normal, boldType, normal}));
}

// A click on a termination button changes the document at once, not on Finish, so it stays after
// the wizard is cancelled. The second run has to open with the choice that the first one left.
void WizardTest::terminationClickSurvivesCancel() {
  Session session;
  QVERIFY(!session.app.doc.state.terminationOn);
  // The page shows the choice that governs the run: off at first, then the last one clicked.
  QList<QPair<bool, bool>> shown;  // (off, on) as the page opened
  // Notes both buttons, so that a page with neither or both checked would show up as well.
  const auto look = [&](CNewProgramWizard &wizard) {
    shown << qMakePair(wizard.page3()->terminationOff()->isChecked(),
                       wizard.page3()->terminationOn()->isChecked());
  };
  session.insert([&](CNewProgramWizard &wizard) {
    // Two steps reach the last page even though the list is empty.
    wizard.next();
    wizard.next();
    look(wizard);
    QCOMPARE(wizard.page3()->terminationOn()->text(),
             QString("Termination On (Not Recommended Unless you really need it)"));
    wizard.page3()->terminationOn()->click();
    wizard.reject();
  });
  QVERIFY(session.app.doc.state.terminationOn);
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    wizard.next();
    look(wizard);
    wizard.page3()->terminationOff()->click();
    // Leaving the page and coming back must show the new choice, not the one that the wizard
    // opened with.
    wizard.back();
    wizard.next();
    look(wizard);
    wizard.reject();
  });
  QVERIFY(!session.app.doc.state.terminationOn);
  // The three looks in order: off at first, on in the second wizard, off after the click and the
  // return.
  QCOMPARE(shown, (QList<QPair<bool, bool>>{{true, false}, {false, true}, {true, false}}));
}

void WizardTest::longFormatTextsFit() {
  Session session;
  const QString targa = session.environment.current() + "hd00001.tga";
  writeTarga(targa, 1920, 1080);
  // The same file is queued twice and makes two rows, one for each format chosen below.
  session.recorder.files = {targa.toStdString(), targa.toStdString()};
  QStringList formats;
  QList<QPair<int, int>> widths;  // (needed, given) per column
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    // Each Add opens the information dialog, so its script is queued just before the click. The
    // index is captured by value, as the script runs later than the line that makes it.
    for (int index : {4, 13}) {  // "1080i 16:9 @ 29.97fps", "720p 16:9 @ 59.94fps"
      session.app.ui.hooks.dialogScript.push_back([index](QDialog &dialog) {
        static_cast<TargaInfoDialog &>(dialog).formatList()->setCurrentIndex(index);
        static_cast<TargaInfoDialog &>(dialog).accept();
      });
      wizard.page2()->addButton()->click();
    }
    ElementListCtrl &list = *wizard.page2()->listCtrl();
    for (int row = 0; row < list.topLevelItemCount(); ++row) formats << list.topLevelItem(row)->text(4);
    const double scale = columnScale(list.fontMetrics());
    for (int column = 0; column < 6; ++column) {
      // Kept as a pair for the comparison after the wizard has closed, where a failure can name
      // the column and both widths.
      widths << qMakePair(list.neededWidth(column), list.columnWidth(column));
      // Never narrower than planned.
      QVERIFY(list.columnWidth(column) >= int(kElementColumns[size_t(column)].width * scale + 0.5));
    }
    wizard.reject();
  });
  QCOMPARE(formats, QStringList({"1080i 16:9 @ 29.97fps", "720p 16:9 @ 59.94fps"}));
  for (int column = 0; column < 6; ++column)
    QVERIFY2(widths[column].first <= widths[column].second, qPrintable(QString("column %1 needs %2, has %3")
                                                                           .arg(column)
                                                                           .arg(widths[column].first)
                                                                           .arg(widths[column].second)));
}

// A double click on the root opens the same wizard as Insert Program. The second run shows that it
// also works on a tree that already has a Program, and that the new one is added after it.
void WizardTest::doubleClickOnRootShowsTheNewProgram() {
  Session session;
  const QString video = session.environment.fixtureCopy("video_480i.m2v", "clip.mpv");
  QTreeWidgetItem *root = session.tree().topLevelItem(0);
  for (int run = 0; run < 2; ++run) {
    session.recorder.files = {video.toStdString()};
    // The wizard runs inside the double click below, so its script and the file answer have to be
    // waiting already.
    session.app.ui.hooks.dialogScript.push_back([](QDialog &dialog) {
      auto &wizard = static_cast<CNewProgramWizard &>(dialog);
      wizard.next();
      wizard.page2()->addButton()->click();
      wizard.next();
      wizard.button(QWizard::FinishButton)->click();
    });
    session.app.frame()->activateWindow();
    session.tree().setFocus();
    // Taken again in each run, because the tree has grown. The rectangle is in viewport
    // coordinates, and the viewport is the widget that receives the mouse events of an item view.
    const QRect rect = session.tree().visualItemRect(root);
    QTest::mouseClick(session.tree().viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(session.tree().viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(session.app.ui.hooks.dialogScript.empty());
    // As Insert Content leaves it: the root and the new Program open, the Elements in view.
    QCOMPARE(root->childCount(), run + 1);
    // The new Program is the last child: child 0 after the first run, child 1 after the second.
    QTreeWidgetItem *program = root->child(run);
    QVERIFY(root->isExpanded());
    QVERIFY(program->isExpanded());
    // Qt gives an empty rectangle for an item inside a collapsed branch.
    QVERIFY(!session.tree().visualItemRect(program->child(0)).isEmpty());
  }
}

void WizardTest::cancelAddsNothing() {
  Session session;
  session.recorder.files = {session.environment.fixtureCopy("video_480i.m2v", "clip.mpv").toStdString()};
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    wizard.page2()->addButton()->click();
    // The row has to exist before the cancel, or the empty tree below would prove nothing.
    QCOMPARE(wizard.page2()->listCtrl()->topLevelItemCount(), 1);
    wizard.reject();
  });
  QCOMPARE(session.tree().topLevelItem(0)->childCount(), 0);
  // Drops what the first wizard reported, so that the comparison at the end sees only the message
  // of the second.
  session.recorder.messages.clear();
  // A file of an unknown kind adds nothing and says so.
  session.recorder.files = {session.environment.fixtureCopy("video_480i.m2v", "clip.Mpg").toStdString()};
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    wizard.page2()->addButton()->click();
    // The same bytes were accepted under the name clip.mpv, so here the name makes the difference.
    QCOMPARE(wizard.page2()->listCtrl()->topLevelItemCount(), 0);
    wizard.reject();
  });
  QCOMPARE(session.recorder.messages, std::vector<std::string>{"Unsupported File Type"});
}

// A Targa file needs a format and a frame count that a person supplies, so Add opens a dialog
// before the row appears.
void WizardTest::targaThroughInformationDialog() {
  Session session;
  const QString targa = session.environment.current() + "shot0001.tga";
  writeTarga(targa, 720, 480);
  session.recorder.files = {targa.toStdString()};
  QString format, fileName;
  QStringList row;
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    // Queued from inside the script of the wizard: the dialog opens during the click on Add, while
    // the wizard is still open.
    session.app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
      auto &targaDialog = static_cast<TargaInfoDialog &>(dialog);
      // Read before anything is changed, so it is the format that the dialog itself proposed for a
      // 720 by 480 picture.
      format = targaDialog.formatList()->currentText();
      // The count gives the length in the row: 90 frames at 29.97 a second last 3.003 s, shown as
      // 00:00:03.00. It also appears in the Type cell as "90 Targas".
      targaDialog.frameCountEdit()->setText("90");
      targaDialog.accept();
    });
    wizard.page2()->addButton()->click();
    ElementListCtrl &list = *wizard.page2()->listCtrl();
    for (int column = 0; column < 6; ++column) row << list.topLevelItem(0)->text(column);
    QVERIFY(sameImage(list.topLevelItem(0)->icon(0), listImage(8)));
    wizard.next();
    wizard.button(QWizard::FinishButton)->click();
  });
  QCOMPARE(format, QString("480_Interlaced___29fps_4x3    (ATSC)"));
  QCOMPARE(row, QStringList(
                    {"shot0001.tga", "90 Targas", "00:00:03.00", "33", "480i 4:3 @ 29.97fps", "30.0 Mbps"}));
  // Root, then the first Program, then its first element.
  QTreeWidgetItem *element = session.tree().topLevelItem(0)->child(0)->child(0);
  QCOMPARE(element->text(0), QString("Targa Frameset"));
  QVERIFY(sameImage(element->icon(0), treeImage(10)));
}

// Adding MPEG audio opens one more dialog for the frame rate. The script accepts it unchanged and
// keeps its title, which shows that the expected dialog came up.
void WizardTest::mpegAudioAsksFrameRate() {
  Session session;
  session.recorder.files = {session.environment.fixtureCopy("audio_48k.mp2", "sound.mpa").toStdString()};
  QString title;
  QStringList row;
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    session.app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
      title = dialog.windowTitle();
      dialog.accept();
    });
    wizard.page2()->addButton()->click();
    for (int column = 0; column < 6; ++column)
      row << wizard.page2()->listCtrl()->topLevelItem(0)->text(column);
    // The row is all that this test needs, so nothing is added to the project.
    wizard.reject();
  });
  QCOMPARE(title, QString("Audio frame Rate"));
  QCOMPARE(row.mid(0, 2), QStringList({"sound.mpa", "Audio"}));
  QCOMPARE(row[3], QString("36"));
  // The fixture: 3 s of Layer II at 192 kbit/s.
  QCOMPARE(row[4], QString("MPEG1 Layer 2 Audio"));
  QCOMPARE(row[5], QString("192.0 kbps"));
  QCOMPARE(row[2], QString("00:00:03.00"));
}

void WizardTest::transportStreamExtractedIntoTwoRows() {
  Session session;
  // A transport stream to take apart: the command line's output of the two fixtures.
  const QString video = session.environment.fixtureCopy("video_480i.m2v", "clip.mpv");
  const QString audio = session.environment.fixtureCopy("audio_48k.ac3", "sound.ac3");
  const QString stream = session.environment.current() + "input.mpg";
  // The paths stand in single quotes so that the shell keeps each as one argument. Error output is
  // joined to the normal output, so a failed run can be shown in full by the check below.
  const plextest::CommandResult cli = plextest::runCommand(
      std::string(PLEXWRIGHT_BINARY_DIR "/tools/plexwright-cli/plexwright-cli generate -o '") +
      stream.toStdString() + "' '" + video.toStdString() + "' '" + audio.toStdString() + "' 2>&1");
  QVERIFY2(cli.status == 0, cli.output.c_str());
  // Only the transport stream is queued; the two rows must come from this single answer.
  session.recorder.files = {stream.toStdString()};
  QStringList windows;
  QTimer watcher;
  // An interval of zero fires whenever the event loop has nothing else to do, which lets the
  // watcher look at the progress window while the click on Add is still busy.
  watcher.setInterval(0);
  connect(&watcher, &QTimer::timeout, this, [&] {
    // The pointer is null while no extraction is running, so most ticks may find nothing.
    if (ExtractionProgressWindow *window = session.app.ui.extractionWindow()) {
      const QString seen = window->windowTitle() + ": " + window->text();
      // A window counts only when it is visible and its animation plays. The same text seen on
      // many ticks in a row is noted once, so the list holds the changes and not the ticks.
      if (window->isVisible() && window->animation()->isPlaying() &&
          (windows.isEmpty() || windows.last() != seen))
        windows << seen;
    }
  });
  QStringList rows;
  session.insert([&](CNewProgramWizard &wizard) {
    wizard.next();
    // Chooses both the video and the audio stream for extraction and then starts it.
    session.app.ui.hooks.dialogScript.push_back([](QDialog &dialog) {
      auto &streams = static_cast<TransportStreamDialog &>(dialog);
      streams.videoGroup().extract->click();
      streams.audioGroup().extract->click();
      streams.goButton()->click();
    });
    // The watcher runs only around the click, since the extraction takes place inside it.
    watcher.start();
    wizard.page2()->addButton()->click();
    watcher.stop();
    ElementListCtrl &list = *wizard.page2()->listCtrl();
    for (int row = 0; row < list.topLevelItemCount(); ++row)
      rows << list.topLevelItem(row)->text(0) + " " + list.topLevelItem(row)->text(1) + " " +
                  list.topLevelItem(row)->text(3);
    wizard.reject();
  });
  // The extracted files take the name of the stream with an extension for their kind, and get the
  // same PIDs as files added by hand.
  QCOMPARE(rows, QStringList({"input.vbs Video 33", "input.ac3 Audio 36"}));
  // The video is extracted before the audio, each with its own text in the window.
  QCOMPARE(windows, QStringList({"Stream Extraction: Extracting Video Stream.\nThis may take a while ...",
                                 "Stream Extraction: Extracting Audio Stream.\nThis may take a while ..."}));
  // The progress window must be gone once both streams are done.
  QVERIFY(!session.app.ui.extractionWindow());
}

// QTEST_MAIN makes the one QApplication that the widgets of all the sessions need, then runs the
// private slots in the order of their declaration.
QTEST_MAIN(WizardTest)
#include "shell_wizard_test.moc"
