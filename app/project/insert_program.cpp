/*
 * Calls restartPids before any check, so a cancelled wizard keeps that effect, then moves a
 * non-empty result into the tree.
 */
#include "project/insert_program.h"

namespace plexwright {

ProjectNode *InsertProgram(ProjectTree &tree, ProjectState &state, const WizardRun &runWizard) {
  state.restartPids();
  if (!tree.root() || !runWizard) return nullptr;
  std::optional<ElementRecords> records = runWizard();
  if (!records || records->empty()) return nullptr;  // Cancel releases them with the wizard
  return tree.appendProgram(tree.root(), std::move(*records));
}

}  // namespace plexwright
