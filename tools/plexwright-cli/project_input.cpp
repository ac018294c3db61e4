/*
 * Brings a saved project into a run in two steps. Loading refuses a project that cannot be read or
 * has no Element and settles the output path; applying then fills the tree and state and lays the
 * command line's choices over them.
 */
#include "project_input.h"

#include <ostream>

#include "project/project_storage.h"

namespace plexwright {

std::optional<ProjectDescription> loadProjectForRun(const std::string &path, std::string &output,
                                                    std::ostream &notes) {
  ProjectLoad load = loadProjectFile(path);
  if (!load.project) {
    notes << "plexwright-cli generate: " << load.message << '\n';
    return std::nullopt;
  }
  // A project may have Programs that are all empty, so Elements are counted across them.
  size_t elements = 0;
  for (const auto &program : load.project->programs) elements += program.size();
  if (elements == 0) {
    notes << "plexwright-cli generate: the project " << path << " holds no Element\n";
    return std::nullopt;
  }
  if (output.empty()) output = load.project->outputPath;
  return load.project;
}

void useProject(const ProjectDescription &project, const std::string &output, bool terminate,
                ProjectTree &tree, ProjectState &state) {
  applyProject(project, tree, state);
  // Follows applyProject so that the settled path replaces whatever root text it left.
  tree.root()->text = output;
  if (terminate) state.terminationOn = true;
}

}  // namespace plexwright
