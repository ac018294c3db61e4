// Insert Program: restarts the PID counters if New Project asked for it, runs the wizard and, on
// Finish, appends one Program with the wizard's Elements under the root.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "project/project_tree.h"

namespace plexwright {

using ElementRecords = std::vector<std::unique_ptr<ElementRecord>>;
// Runs the wizard: the records of every row on Finish, nothing on Cancel.
using WizardRun = std::function<std::optional<ElementRecords>()>;

// The new Program node (for the view to expand together with the root), or nullptr when the
// project has no root or the wizard was cancelled.
ProjectNode *InsertProgram(ProjectTree &tree, ProjectState &state, const WizardRun &runWizard);

}  // namespace plexwright
