/*
 * Builds and walks the project tree and restarts the PID counters. Each node owns its children
 * and, for an Element, its record, while parent is a plain pointer back up. Adding a Program moves
 * the records in, and deleting a node frees everything under it, so pointers into that part are
 * then invalid. Walking starts at firstChild and goes on with nextSibling until nullptr.
 */
#include "project/project_tree.h"

#include <algorithm>

namespace plexwright {

const char *elementNodeText(ElementKind kind) {
  switch (kind) {
    case ElementKind::GenericVideo:
    case ElementKind::VideoStream:
      return "Video Element";
    case ElementKind::GenericAudio:
      return "Audio Element";
    case ElementKind::MpegAudio:
      return "MPEG Audio Element";
    case ElementKind::Ac3Audio:
      return "AC3 Audio Element";
    case ElementKind::RepeatedTarga:
      return "Repeated Targa";
    case ElementKind::TargaFrameset:
      return "Targa Frameset";
  }
  // Reached only by a value outside the enumeration, which is then shown as video; elementNodeIcon
  // falls back the same way.
  return "Video Element";
}

int elementNodeIcon(ElementKind kind) {
  switch (kind) {
    case ElementKind::GenericVideo:
    case ElementKind::VideoStream:
      return 2;
    case ElementKind::GenericAudio:
      return 8;
    case ElementKind::MpegAudio:
      return 3;
    case ElementKind::Ac3Audio:
      return 4;
    case ElementKind::RepeatedTarga:
    case ElementKind::TargaFrameset:
      return 10;
  }
  return 2;
}

ProjectNode *ProjectTree::setRoot(const std::string &text) {
  // Frees the whole earlier tree, so node and record pointers taken from it end here.
  root_ = std::make_unique<ProjectNode>();
  root_->level = 0;
  root_->text = text;
  root_->icon = kRootNodeIcon;
  return root_.get();
}

ProjectNode *ProjectTree::appendProgram(ProjectNode *under,
                                        std::vector<std::unique_ptr<ElementRecord>> records) {
  if (!under) return nullptr;
  auto program = std::make_unique<ProjectNode>();
  program->level = under->level + 1;
  program->text = kProgramNodeText;
  program->icon = kProgramNodeIcon;
  program->parent = under;
  for (auto &record : records) {
    // Empty entries are skipped; a list with no records still gives a Program, just without
    // children.
    if (!record) continue;
    auto element = std::make_unique<ProjectNode>();
    element->level = program->level + 1;
    element->text = elementNodeText(record->kind);
    element->icon = elementNodeIcon(record->kind);
    element->parent = program.get();
    // The move comes after the kind was read for text and icon, because record is empty from here
    // on.
    element->record = std::move(record);
    program->children.push_back(std::move(element));
  }
  // Moving the unique_ptr leaves the node at its address, so the children's parent pointers stay
  // right.
  under->children.push_back(std::move(program));
  return under->children.back().get();
}

namespace {
// Climbs to the topmost ancestor and compares it with the root, so a node of another tree is
// turned away.
bool belongsTo(const ProjectNode *node, const ProjectNode *root) {
  while (node && node->parent) node = node->parent;
  return node && node == root;
}
}  // namespace

void ProjectTree::deleteNode(ProjectNode *node) {
  if (!node || !belongsTo(node, root_.get())) return;
  if (node == root_.get()) {
    root_.reset();
    return;
  }
  auto &siblings = node->parent->children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [node](const auto &child) { return child.get() == node; });
  if (it != siblings.end()) siblings.erase(it);  // releases the subtree and its records
}

ProjectNode *ProjectTree::firstChild(const ProjectNode *node) {
  if (!node || node->children.empty()) return nullptr;
  return node->children.front().get();
}

ProjectNode *ProjectTree::nextSibling(const ProjectNode *node) {
  if (!node || !node->parent) return nullptr;
  const auto &siblings = node->parent->children;
  // Written as i + 1 < size because size - 1 would wrap round for an empty list. The last child
  // finds no match and gives nullptr.
  for (size_t i = 0; i + 1 < siblings.size(); ++i)
    if (siblings[i].get() == node) return siblings[i + 1].get();
  return nullptr;
}

ElementRecord *ProjectTree::recordOf(const ProjectNode *node) {
  return node ? node->record.get() : nullptr;
}

void ProjectState::restartPids() {
  // Without a pending request the counters run on; once applied, the flag is cleared so that later
  // calls don't restart them again.
  if (!resetPidsPending) return;
  nextVideoPid = kFirstVideoPid;
  nextAudioPid = kFirstAudioPid;
  resetPidsPending = false;
}

}  // namespace plexwright
