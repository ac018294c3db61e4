/*
 * Moves a project between its file and the document, asking the user and telling problems through
 * the Ui. Opening and saving change the document's path and saved mark only after the file work
 * succeeded, so a failure leaves both as they were. save falls back to saveAs when there is no
 * path yet, and both end in saveTo.
 */
#include "shell/project_file_commands.h"

#include "platform/paths.h"
#include "platform/ui.h"
#include "project/project_storage.h"
#include "shell/cleft_view.h"
#include "shell/cmuxcraft_doc.h"

namespace plexwright {
namespace {

FileDialogRequest projectRequest(std::string initialPath) {
  FileDialogRequest request;
  request.filter = kProjectFileFilter;
  request.defaultExtension = kProjectFileExtension;
  request.initialPath = std::move(initialPath);
  return request;
}

}  // namespace

void ProjectFileCommands::open() {
  if (!confirmDiscard()) return;
  std::optional<std::string> path = ui_.openFile(projectRequest(doc_.projectPath()));
  if (path) openFile(*path);
}

bool ProjectFileCommands::openFile(const std::string &path) {
  ProjectLoad load = loadProjectFile(path);
  if (!load.project) {
    ui_.tell(load.message);  // the project open before stays as it was
    return false;
  }
  // The tree must be filled before showProject and before its root's text becomes the title.
  applyProject(*load.project, doc_.tree, doc_.state);
  doc_.setProjectPath(path);
  doc_.markSaved();
  tree_.showProject();
  doc_.setTitle(QString::fromStdString(doc_.tree.root()->text));
  return true;
}

bool ProjectFileCommands::save() {
  if (doc_.projectPath().empty()) return saveAs();
  return saveTo(doc_.projectPath());
}

bool ProjectFileCommands::saveAs() {
  if (!doc_.tree.root()) {
    ui_.tell(kNothingToSave);
    return false;
  }
  std::string proposed = doc_.projectPath();
  // A project never saved has no path, so the proposed name is made from the root's text; this is
  // why the root is checked first.
  if (proposed.empty()) proposed = replaceExtension(doc_.tree.root()->text, ".pwp");
  std::optional<std::string> path = ui_.saveFile(projectRequest(proposed));
  if (!path) return false;
  return saveTo(*path);
}

bool ProjectFileCommands::saveTo(const std::string &path) {
  if (!doc_.tree.root()) {
    ui_.tell(kNothingToSave);
    return false;
  }
  if (auto problem = saveProjectFile(path, doc_.projectText())) {
    ui_.tell(*problem);
    return false;
  }
  doc_.setProjectPath(path);
  doc_.markSaved();
  return true;
}

// Yes returns save's own result, so a cancelled Save As or a failed write also stops the caller
// from dropping the project.
bool ProjectFileCommands::confirmDiscard() {
  if (!doc_.isModified()) return true;
  switch (ui_.showMessage(kSaveChangesQuestion, MessageButtons::YesNoCancel)) {
    case MessageAnswer::Yes:
      return save();
    case MessageAnswer::No:
      return true;
    default:
      return false;
  }
}

}  // namespace plexwright
