/*
 * Builds the three wizard pages and links them through two shared objects: the wizard's own
 * element list and the caller's project state. Page 2 adds elements to the list, page 3 allows
 * Finish only when the list has rows, and the termination buttons write straight to the state.
 * Page titles are moved into a property when the wizard is built, and onPageChanged() puts the
 * current one in the window caption. After Finish, the caller collects the result with
 * takeRecords().
 */
#include "shell/new_program_wizard.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "project/add_element.h"
#include "shell/artwork.h"
#include "shell/background_demux.h"
#include "shell/element_list_ctrl.h"
#include "shell/qt_ui.h"

namespace plexwright {
namespace {

constexpr const char *kPage1Texts[] = {
    "This wizard will help you insert a new Program into this Transport Stream.  A Program consists of "
    "Video and Audio Elements that all correspond to a single presentation.",
    "If you are using Targas to create a video stream, you'll choose the first targa file in your list then "
    "type in how many total there are.  The Targa files must have a number scheme.",
    "For example, you could go to the content directory on The Plexwright CD and pick "
    "3SecPlexwright_00000.tga.  Then you'd input 90 in the number of targas you want to encode, thus your "
    "number scheme would run through 3SecPlexwright_00089.tga",
    "To create the new Program, click Next.",
};
constexpr const char *kPage2Text =
    "Choose the Element(s) that will be present in this Program. To choose a new Element, click the Add... "
    "button. When you are finished, click Next.";
constexpr const char *kPage3Created =
    "Your Program has now been created. To change any settings for the Program, click Back.\n\nTo insert the "
    "new Program in the selected Transport Stream, click Finish.";
constexpr const char *kPage3Termination =
    "During multiplexing of the transport stream, \"Termination\" can be used to trim off the last second "
    "and "
    "7 frames of audio and video from your clip to aid in seaming two clips together during playback.";
constexpr const char *kPage3Question = "Do you want termination on?";
constexpr const char *kTerminationOff = "Termination Off (Default)";
constexpr const char *kTerminationOn = "Termination On (Not Recommended Unless you really need it)";

// The label has no parent yet; it gets one when its layout is installed on the page.
QLabel *pageText(const char *text) {
  auto *label = new QLabel(QString::fromUtf8(text));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// A page's picture on the left and its own layout on the right.
QVBoxLayout *pictureLayout(QWizardPage *page, int number) {
  // Creating the row with the page as parent installs it as the page's layout. A widget takes just
  // one layout, so call this once per page and add everything else to the returned column.
  auto *row = new QHBoxLayout(page);
  auto *picture = new QLabel;
  picture->setObjectName("picture");
  picture->setPixmap(wizardPicture(number));
  picture->setAlignment(Qt::AlignTop);
  picture->setFrameShape(QFrame::Panel);
  picture->setFrameShadow(QFrame::Sunken);
  row->addWidget(picture, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  // The stretch of 1 gives spare width to the texts, while the picture keeps its own size.
  row->addLayout(texts, 1);
  return texts;
}

}  // namespace

CNewProgramWizardPage1::CNewProgramWizardPage1(QWidget *parent) : QWizardPage(parent) {
  setObjectName("CNewProgramWizardPage1");
  setTitle(QStringLiteral("New Program Wizard - Welcome"));
  QVBoxLayout *texts = pictureLayout(this, 1);
  for (const char *text : kPage1Texts) texts->addWidget(pageText(text));
  texts->addStretch(1);
}

// List, state and ui are kept as references, so they must outlive the page; the settings path is
// the page's own copy.
CNewProgramWizardPage2::CNewProgramWizardPage2(ElementList &list, ProjectState &state, QtUi &ui,
                                               std::string encoderSettingsPath, QWidget *parent)
    : QWizardPage(parent),
      list_(list),
      state_(state),
      ui_(ui),
      encoderSettingsPath_(std::move(encoderSettingsPath)) {
  setObjectName("CNewProgramWizardPage2");
  setTitle(QStringLiteral("New Program Wizard - Insert Elements"));
  QVBoxLayout *texts = pictureLayout(this, 2);
  texts->addWidget(pageText(kPage2Text));
  listCtrl_ = new ElementListCtrl(list_);
  // The list takes the spare height of the page; the text above and the button row below keep
  // theirs.
  texts->addWidget(listCtrl_, 1);
  addButton_ = new QPushButton(QStringLiteral("Add..."));
  addButton_->setObjectName("addButton");
  auto *buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(addButton_);
  texts->addLayout(buttonRow);
  connect(addButton_, &QPushButton::clicked, this, &CNewProgramWizardPage2::add);
}

void CNewProgramWizardPage2::add() {
  // The context is made anew for each click and refers to the shared list and state, so what
  // AddElement() puts there is seen by page 3 and by the wizard.
  AddContext context{ui_, list_, state_, encoderSettingsPath_, demuxWhileResponsive()};
  AddElement(context);
  // Refreshed whatever the outcome, so the view matches the list even when no element was added.
  listCtrl_->refresh();
}

CNewProgramWizardPage3::CNewProgramWizardPage3(const ElementList &list, ProjectState &state, QWidget *parent)
    : QWizardPage(parent), list_(list), state_(state) {
  setObjectName("CNewProgramWizardPage3");
  setTitle(QStringLiteral("New Program Wizard - Finished..."));
  QVBoxLayout *texts = pictureLayout(this, 3);
  texts->addWidget(pageText(kPage3Created));
  texts->addSpacing(8);
  texts->addWidget(pageText(kPage3Termination));
  texts->addWidget(pageText(kPage3Question));
  off_ = new QRadioButton(QString::fromUtf8(kTerminationOff));
  on_ = new QRadioButton(QString::fromUtf8(kTerminationOn));
  off_->setObjectName("terminationOff");
  on_->setObjectName("terminationOn");
  // The group makes the two buttons exclusive: checking one clears the other.
  auto *group = new QButtonGroup(this);
  group->addButton(off_);
  group->addButton(on_);
  texts->addWidget(off_);
  texts->addWidget(on_);
  texts->addStretch(1);
  // The choice takes effect when clicked, even if the wizard is then cancelled.
  connect(off_, &QRadioButton::clicked, this, [&state] { state.terminationOn = false; });
  // The lambdas write through the constructor's non-const reference, as the page's own state_ is
  // const. They listen to clicked, which setChecked() does not emit, so showing the current choice
  // never writes it back.
  connect(on_, &QRadioButton::clicked, this, [&state] { state.terminationOn = true; });
}

// QWizard calls this when the page is entered with Next, so a choice made earlier, even in a
// cancelled wizard using the same state, is shown again.
void CNewProgramWizardPage3::initializePage() {
  (state_.terminationOn ? on_ : off_)->setChecked(true);
}

// Finish stays disabled while the list is empty.
bool CNewProgramWizardPage3::isComplete() const {
  return list_.rowCount() > 0;
}

CNewProgramWizard::CNewProgramWizard(ProjectState &state, QtUi &ui, std::string encoderSettingsPath,
                                     QWidget *parent)
    : QWizard(parent) {
  setObjectName("CNewProgramWizard");
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoDefaultButton, false);
  // The pages are created without a parent; setPage() below hands them to the wizard, which
  // deletes them.
  page1_ = new CNewProgramWizardPage1;
  // Pages 2 and 3 get the same list_, page 3 as const, so rows added on one decide whether the
  // other is complete.
  page2_ = new CNewProgramWizardPage2(list_, state, ui, std::move(encoderSettingsPath));
  page3_ = new CNewProgramWizardPage3(list_, state);
  setPage(kWelcome, page1_);
  setPage(kInsertElements, page2_);
  setPage(kFinished, page3_);
  setStartId(kWelcome);
  setWindowTitle(QString::fromUtf8(kWizardCaption));
  connect(this, &QWizard::currentIdChanged, this, &CNewProgramWizard::onPageChanged);
  // The page titles show in the caption, as a wizard's pages do.
  for (QWizardPage *page : {static_cast<QWizardPage *>(page1_), static_cast<QWizardPage *>(page2_),
                            static_cast<QWizardPage *>(page3_)}) {
    // The title has to be saved before it is cleared; clearing it keeps the wizard from also
    // drawing it as a heading inside the page.
    page->setProperty("caption", page->title());
    page->setTitle(QString());
  }
  resize(sizeHint().expandedTo(QSize(780, 430)));
}

void CNewProgramWizard::onPageChanged(int id) {
  // The id is -1 when there is no current page; page() then returns null and the caption stays as
  // it was.
  if (QWizardPage *current = page(id)) {
    setWindowTitle(current->property("caption").toString());
    // Rows are added on page 2 without any signal to page 3, so the wizard is told here to ask
    // isComplete() again and update Finish.
    if (id == kFinished) emit page3_->completeChanged();
  }
}

}  // namespace plexwright
