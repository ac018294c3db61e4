/*
 * Checks the project model without a real user interface: a tree whose root is the output file,
 * Programs under it with their Elements, the PID counters and the Element list. InsertProgram
 * takes a callback in place of the wizard, and the lambdas here hand back either records to add or
 * an empty optional for a cancel. Each test builds its own tree, state or list, so nothing carries
 * over between them. The last part checks which wizard buttons a page gets for an empty or a
 * filled list.
 */
#include "project/project_tree.h"

#include <gtest/gtest.h>

#include "project/element_list.h"
#include "project/insert_program.h"

namespace plexwright {
namespace {

std::unique_ptr<ElementRecord> recordOfKind(ElementKind kind, const std::string &name = "x") {
  auto record = std::make_unique<ElementRecord>();
  record->kind = kind;
  record->fileName = name;
  return record;
}

// Takes kinds rather than finished records because the elements of an initializer list are const,
// and a unique_ptr cannot be moved out of one.
ElementRecords records(std::initializer_list<ElementKind> kinds) {
  ElementRecords result;
  for (auto kind : kinds) result.push_back(recordOfKind(kind));
  return result;
}

TEST(ElementNodes, TextAndIconByKind) {
  struct Case {
    ElementKind kind;
    const char *text;
    int icon;
  };
  // Text and icon do not identify a kind: GenericVideo and VideoStream share both, and the two
  // Targa kinds share icon 10 and differ only in text.
  const Case cases[] = {
      {ElementKind::GenericVideo, "Video Element", 2},    {ElementKind::GenericAudio, "Audio Element", 8},
      {ElementKind::VideoStream, "Video Element", 2},     {ElementKind::MpegAudio, "MPEG Audio Element", 3},
      {ElementKind::Ac3Audio, "AC3 Audio Element", 4},    {ElementKind::RepeatedTarga, "Repeated Targa", 10},
      {ElementKind::TargaFrameset, "Targa Frameset", 10},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(elementNodeText(c.kind), c.text);
    EXPECT_EQ(elementNodeIcon(c.kind), c.icon);
  }
}

TEST(ProjectTree, InsertProgramAppendsUnderRootInOrderAndWalks) {
  ProjectTree tree;
  ProjectState state;
  ProjectNode *root = tree.setRoot("/out/clip.mpg");
  ProjectNode *first = InsertProgram(tree, state, [] {
    return std::optional(records({ElementKind::VideoStream, ElementKind::Ac3Audio}));
  });
  ProjectNode *second =
      InsertProgram(tree, state, [] { return std::optional(records({ElementKind::TargaFrameset})); });
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(ProjectTree::firstChild(root), first);
  EXPECT_EQ(ProjectTree::nextSibling(first), second);
  EXPECT_EQ(ProjectTree::nextSibling(second), nullptr);
  EXPECT_EQ(first->text, "Program");
  EXPECT_EQ(first->icon, 1);
  // The level is the depth below the root: 1 for a Program, 2 for its Elements.
  EXPECT_EQ(first->level, 1);
  // Program and root nodes carry no record, so code that walks the tree must expect null from
  // recordOf.
  EXPECT_EQ(ProjectTree::recordOf(first), nullptr);
  EXPECT_EQ(ProjectTree::recordOf(root), nullptr);

  ProjectNode *video = ProjectTree::firstChild(first);
  ProjectNode *audio = ProjectTree::nextSibling(video);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->text, "Video Element");
  EXPECT_EQ(audio->text, "AC3 Audio Element");
  EXPECT_EQ(audio->icon, 4);
  EXPECT_EQ(audio->level, 2);
  EXPECT_EQ(ProjectTree::parent(audio), first);
  EXPECT_EQ(ProjectTree::parent(first), root);
  ASSERT_NE(ProjectTree::recordOf(audio), nullptr);
  EXPECT_EQ(ProjectTree::recordOf(audio)->kind, ElementKind::Ac3Audio);
  EXPECT_EQ(ProjectTree::nextSibling(audio), nullptr);
}

TEST(ProjectTree, InsertProgramWithoutRootOrOnCancelAddsNothing) {
  ProjectTree tree;
  ProjectState state;
  // Set only if the callback runs. Without a root, InsertProgram has to return before that, or the
  // user would fill in a wizard whose result has nowhere to go.
  bool wizardShown = false;
  EXPECT_EQ(InsertProgram(tree, state,
                          [&] {
                            wizardShown = true;
                            return std::optional(records({ElementKind::VideoStream}));
                          }),
            nullptr);
  EXPECT_FALSE(wizardShown);

  tree.setRoot("out.mpg");
  // The empty optional is a cancel, and it must not leave an empty Program node behind.
  EXPECT_EQ(InsertProgram(tree, state, [] { return std::optional<ElementRecords>(); }), nullptr);
  EXPECT_EQ(ProjectTree::firstChild(tree.root()), nullptr);
}

TEST(ProjectTree, DeleteReleasesSubtreeAndDeletingRootClearsProject) {
  ProjectTree tree;
  ProjectState state;
  tree.setRoot("out.mpg");
  ProjectNode *first = InsertProgram(tree, state, [] {
    return std::optional(records({ElementKind::VideoStream, ElementKind::MpegAudio}));
  });
  ProjectNode *second =
      InsertProgram(tree, state, [] { return std::optional(records({ElementKind::Ac3Audio})); });
  // Takes the Program and its two Elements out of the tree, so first must not be used after this
  // call.
  tree.deleteNode(first);
  EXPECT_EQ(ProjectTree::firstChild(tree.root()), second);
  EXPECT_EQ(ProjectTree::nextSibling(second), nullptr);

  ProjectTree other;
  other.setRoot("other.mpg");
  tree.deleteNode(other.root());  // not of this tree: left alone
  EXPECT_NE(tree.root(), nullptr);

  tree.deleteNode(tree.root());
  EXPECT_EQ(tree.root(), nullptr);
}

TEST(ProjectState, CountersRestartOnlyAtTheNextInsertProgramAfterNewProject) {
  ProjectTree tree;
  ProjectState state;
  tree.setRoot("out.mpg");
  // Allocating returns the current value and then steps the counter: 33 and 34 leave 35 as the
  // next one. Video and audio count separately, so audio still starts at 36.
  EXPECT_EQ(state.allocateVideoPid(), 33);
  EXPECT_EQ(state.allocateVideoPid(), 34);
  EXPECT_EQ(state.allocateAudioPid(), 36);
  EXPECT_EQ(state.nextVideoPid, 35);
  EXPECT_EQ(state.nextAudioPid, 37);

  // Counters run on across Programs of one project.
  InsertProgram(tree, state, [] { return std::optional(records({ElementKind::VideoStream})); });
  EXPECT_EQ(state.nextVideoPid, 35);

  state.resetPidsPending = true;  // New Project
  EXPECT_EQ(state.nextVideoPid, 35);
  InsertProgram(tree, state,
                [] { return std::optional<ElementRecords>(); });  // even a cancelled wizard restarts them
  EXPECT_EQ(state.nextVideoPid, 33);
  EXPECT_EQ(state.nextAudioPid, 36);
  EXPECT_FALSE(state.resetPidsPending);
}

TEST(ElementList, ColumnsAndBoldTypeCellsOfFirstVideoAndAudioRows) {
  const char *headers[] = {"File Name", "Type", "Length", "PID", "Format", "Bitrate"};
  const int widths[] = {105, 110, 75, 42, 110, 70};
  // Both arrays need an entry for each column, since the loop runs to kElementColumnCount and
  // would otherwise read past their end.
  for (int i = 0; i < kElementColumnCount; ++i) {
    EXPECT_STREQ(kElementColumns[static_cast<size_t>(i)].header, headers[i]);
    EXPECT_EQ(kElementColumns[static_cast<size_t>(i)].width, widths[i]);
  }

  ElementList list;
  EXPECT_EQ(list.firstVideoRow, -1);
  EXPECT_EQ(list.firstAudioRow, -1);
  // Rows 0 and 1 are video, 2 and 3 audio. Every row is reported, but only the first of each sort
  // sticks, giving 0 and 2; -1 means there is none yet.
  for (int i = 0; i < 4; ++i) {
    ElementRow row;
    row.record =
        recordOfKind(i == 2 || i == 3 ? ElementKind::Ac3Audio : ElementKind::VideoStream, std::to_string(i));
    int index = list.appendRow(std::move(row));
    if (i < 2)
      list.noteVideoRow(index);
    else
      list.noteAudioRow(index);
  }
  EXPECT_EQ(list.firstVideoRow, 0);
  EXPECT_EQ(list.firstAudioRow, 2);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < kElementColumnCount; ++column)
      EXPECT_EQ(list.fontWeight(row, column), (column == kColumnType && (row == 0 || row == 2)) ? 700 : 400)
          << row << "," << column;

  // Moves the records out to the caller in row order, so the last one is named "3", and leaves the
  // list empty.
  auto taken = list.takeRecords();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[3]->fileName, "3");
  EXPECT_EQ(list.rowCount(), 0);
}

}  // namespace
}  // namespace plexwright

#include "project/wizard_buttons.h"

namespace plexwright {
namespace {

TEST(WizardButtons, FinishOnlyWithElementsListed) {
  struct Case {
    WizardPage page;
    bool listEmpty;
    bool back, next, finishShown, finishEnabled;
  };
  // The last two cases differ only in listEmpty: Finish is shown on the last page either way but
  // can be pressed only with Elements listed.
  const Case cases[] = {
      {WizardPage::Welcome, true, false, true, false, false},
      {WizardPage::InsertElements, true, true, true, false, false},
      {WizardPage::Finished, true, true, false, true, false},
      {WizardPage::Finished, false, true, false, true, true},
  };
  for (const auto &c : cases) {
    WizardButtons b = wizardButtons(c.page, c.listEmpty);
    EXPECT_EQ(b.back, c.back);
    EXPECT_EQ(b.next, c.next);
    EXPECT_EQ(b.finishShown, c.finishShown);
    EXPECT_EQ(b.finishEnabled, c.finishEnabled);
  }
}

}  // namespace
}  // namespace plexwright
