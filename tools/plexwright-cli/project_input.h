// "plexwright-cli generate --project FILE": a project saved by the desktop program as the run's
// Programs and Elements.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "project/project_file.h"
#include "project/project_tree.h"

namespace plexwright {

// Reads the saved project; tells why on notes and gives nothing when it cannot be used. An empty
// output takes the project's own.
std::optional<ProjectDescription> loadProjectForRun(const std::string &path, std::string &output,
                                                    std::ostream &notes);

// Makes the tree the project's, written to output; --terminate turns termination on over the
// project's choice.
void useProject(const ProjectDescription &project, const std::string &output, bool terminate,
                ProjectTree &tree, ProjectState &state);

}  // namespace plexwright
