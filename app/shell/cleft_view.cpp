#include "shell/cleft_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/paths.h"
#include "project/add_context.h"
#include "project/insert_program.h"
#include "shell/app_settings.h"
#include "shell/artwork.h"
#include "shell/cmuxcraft_doc.h"
#include "shell/new_program_wizard.h"
#include "shell/new_project.h"
#include "shell/qt_ui.h"

namespace plexwright {
namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

}  // namespace

CLeftView::CLeftView(CMuxcraftDoc &doc, StoredSettings &settings, QtUi &ui, QWidget *parent)
    : QTreeWidget(parent),
      doc_(doc),
      settings_(settings),
      ui_(ui),
      encoderSettingsPath_(defaultEncoderSettingsPath()) {
  setObjectName("CLeftView");
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // In-place editing as a tree control does it: F2, or a click on the selected item.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setIconSize(QSize(16, 16));
  setFrameShape(QFrame::StyledPanel);
  // Long output paths scroll sideways instead of being cut short.
  setTextElideMode(Qt::ElideNone);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  connect(&doc_, &CMuxcraftDoc::viewsNotified, this, &CLeftView::onUpdate);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentItemChanged(current); });
  // A mouse press makes the item current before it selects it: the selection's own signal then
  // brings the element to the document.
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { onCurrentItemChanged(currentItem()); });
  connect(this, &QTreeWidget::itemChanged, this, &CLeftView::onItemChanged);
}

ProjectNode *CLeftView::nodeOf(const QTreeWidgetItem *item) {
  if (!item) return nullptr;
  return reinterpret_cast<ProjectNode *>(item->data(0, kNodeRole).value<quintptr>());
}

ProjectNode *CLeftView::selectedNode() const {
  QTreeWidgetItem *item = currentItem();
  return item && item->isSelected() ? nodeOf(item) : nullptr;
}

QTreeWidgetItem *CLeftView::itemOf(const ProjectNode *node) const {
  for (QTreeWidgetItemIterator it(const_cast<CLeftView *>(this)); *it; ++it)
    if (nodeOf(*it) == node) return *it;
  return nullptr;
}

int CLeftView::selectedLevel() const {
  const ProjectNode *node = selectedNode();
  if (!node) return -1;
  if (!node->parent) return 0;
  return node->parent->parent ? 2 : 1;
}

QTreeWidgetItem *CLeftView::addItem(QTreeWidgetItem *parent, ProjectNode *node) {
  auto *item = new QTreeWidgetItem;
  item->setText(0, QString::fromStdString(node->text));
  item->setIcon(0, QIcon(treeImage(node->icon)));
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  return item;
}

void CLeftView::onUpdate(int hint) {
  if (hint == kHintNewProject && doc_.newProjectRequested()) runNewProject();
}

void CLeftView::clearProject() {
  building_ = true;
  clear();  // the current item goes with it: the selection change clears the detail view
  building_ = false;
  doc_.tree.clear();
  doc_.setCurrentElement(nullptr);
}

void CLeftView::runNewProject() {
  FileDialogRequest request;
  request.filter = kNewProjectFilter;
  request.defaultExtension = "mpg";
  request.initialPath = settings_.outputDirectory + settings_.outputFileName;
  request.hideReadOnly = true;
  clearProject();
  doc_.setProjectPath({});
  doc_.markSaved();
  doc_.state.resetPidsPending = true;
  std::string chosen;
  for (;;) {
    std::optional<std::string> path = ui_.saveFile(request);
    if (!path) return;  // the project stays empty
    if (directoryIsWritable(*path)) {
      chosen = *path;
      break;
    }
    ui_.tell(kDirectoryNotWriteable);
  }
  settings_.outputFileName = std::string(namePart(chosen));
  settings_.outputDirectory = std::string(directoryPart(chosen));
  WriteSettingsFile(settings_, ui_);
  const std::string title = settings_.outputDirectory + settings_.outputFileName;
  doc_.setTitle(QString::fromStdString(title));
  ProjectNode *root = doc_.tree.setRoot(title);
  building_ = true;
  QTreeWidgetItem *item = addItem(nullptr, root);
  building_ = false;
  item->setSelected(false);
  doc_.markSaved();
}

void CLeftView::onCurrentItemChanged(QTreeWidgetItem *current) {
  // A current item that is not selected (the view's own focus handling) selects nothing.
  const ProjectNode *node = current && current->isSelected() ? nodeOf(current) : nullptr;
  const bool element = node && node->parent && node->parent->parent;
  doc_.setCurrentElement(element ? ProjectTree::recordOf(node) : nullptr);
  doc_.updateAllViews(kHintCurrentElement);
}

void CLeftView::onItemChanged(QTreeWidgetItem *item, int column) {
  if (building_ || column != 0) return;
  ProjectNode *node = nodeOf(item);
  if (!node) return;
  const QString text = item->text(0);
  if (!node->parent) {
    // The root's text is the output path Generate Transport writes to.
    node->text = text.toStdString();
    doc_.setTitle(text);
    return;
  }
  if (text.toStdString() != node->text) {
    building_ = true;
    item->setText(0, QString::fromStdString(node->text));
    building_ = false;
  }
}

void CLeftView::mouseDoubleClickEvent(QMouseEvent *event) {
  // A double click on the root runs Insert Program and nothing else: the tree's own expand-or-collapse
  // would come after it and fold the new Program away again.
  const ProjectNode *node = selectedNode();
  if (event->button() == Qt::LeftButton && node && !node->parent &&
      itemAt(event->position().toPoint()) == itemOf(node)) {
    event->accept();
    insertProgram();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void CLeftView::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
      state() != QAbstractItemView::EditingState && selectedNode()) {
    event->accept();
    deleteSelected();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CLeftView::insertProgram() {
  ProjectNode *program = InsertProgram(doc_.tree, doc_.state, [this]() -> std::optional<ElementRecords> {
    CNewProgramWizard wizard(doc_.state, ui_, encoderSettingsPath_, ui_.dialogParent());
    if (ui_.runModal(wizard) != QDialog::Accepted) return std::nullopt;
    return wizard.takeRecords();
  });
  if (program) showProgram(program);
}

void CLeftView::showProgram(ProjectNode *program) {
  QTreeWidgetItem *rootItem = itemOf(doc_.tree.root());
  if (!rootItem || !program) return;
  building_ = true;
  QTreeWidgetItem *programItem = addItem(rootItem, program);
  for (const auto &child : program->children) addItem(programItem, child.get());
  building_ = false;
  rootItem->setExpanded(true);
  programItem->setExpanded(true);
}

void CLeftView::showProject() {
  building_ = true;
  clear();
  building_ = false;
  doc_.setCurrentElement(nullptr);
  ProjectNode *root = doc_.tree.root();
  if (root) {
    building_ = true;
    QTreeWidgetItem *rootItem = addItem(nullptr, root);
    building_ = false;
    for (const auto &program : root->children) showProgram(program.get());
    rootItem->setExpanded(true);
  }
  doc_.updateAllViews(kHintCurrentElement);
}

void CLeftView::deleteSelected() {
  ProjectNode *node = selectedNode();
  if (!node) return;
  QTreeWidgetItem *item = itemOf(node);
  building_ = true;
  setCurrentItem(nullptr);
  delete item;
  building_ = false;
  doc_.tree.deleteNode(node);
  doc_.setCurrentElement(nullptr);
  doc_.updateAllViews(kHintCurrentElement);
}

void CLeftView::focusOutEvent(QFocusEvent *event) {
  // Losing the focus selects nothing, so the detail view clears; a popup menu or the label editor
  // taking the keys does not count.
  QWidget *next = QApplication::focusWidget();
  const bool staysInside = (next && isAncestorOf(next)) || state() == QAbstractItemView::EditingState;
  if (event->reason() != Qt::PopupFocusReason && !staysInside) {
    setCurrentItem(nullptr);
    clearSelection();
  }
  QTreeWidget::focusOutEvent(event);
}

void CLeftView::mousePressEvent(QMouseEvent *event) {
  // The right button does not select: the context menu acts on the selection as it is.
  if (event->button() == Qt::RightButton) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void CLeftView::contextMenuEvent(QContextMenuEvent *event) {
  emit contextMenuRequested(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
  event->accept();
}

}  // namespace plexwright
