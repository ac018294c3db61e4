/*
 * Holds the open project with its title and saved state, and tells the views of changes through
 * signals carrying a hint.
 */
#include "shell/cmuxcraft_doc.h"

#include "project/project_file.h"
#include "shell/commands.h"

namespace plexwright {

CMuxcraftDoc::CMuxcraftDoc(QObject *parent) : QObject(parent), title_(kUntitled) {
  // The first Insert Program of a run restarts the PID counters.
  state.resetPidsPending = true;
}

void CMuxcraftDoc::setTitle(const QString &title) {
  title_ = title;
  emit titleChanged(title_);
}

void CMuxcraftDoc::onNewDocument() {
  // The flag is up only while the signal is delivered, so a view must test it inside its slot.
  newProjectRequested_ = true;
  updateAllViews(kHintNewProject);
  newProjectRequested_ = false;
}

std::string CMuxcraftDoc::projectText() const {
  if (!tree.root()) return {};
  return writeProjectText(describeProject(tree, state));
}

void CMuxcraftDoc::updateAllViews(int hint) {
  emit viewsNotified(hint);
}

}  // namespace plexwright
