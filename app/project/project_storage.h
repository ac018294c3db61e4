// Saved projects on disk: reading one (with its files checked) and writing one without ever leaving
// a half-written file in place of the last good save.
#pragma once

#include <optional>
#include <string>

#include "project/project_file.h"

namespace plexwright {

struct ProjectLoad {
  std::optional<ProjectDescription> project;
  std::string message;  // what to tell the user when project is empty
};

// Reads and parses the project file. Element paths written relative are taken from the project
// file's folder. A project whose Element files are not all there is refused with a message that
// lists every missing one.
ProjectLoad loadProjectFile(const std::string &path);

// Writes the text to path through a temporary file beside it, which then replaces path. The
// message for the user when that failed; the file that was there stays as it was.
std::optional<std::string> saveProjectFile(const std::string &path, const std::string &text);

}  // namespace plexwright
