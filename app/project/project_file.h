// The saved project: the output path, the termination choice and every Program with its Elements,
// as a small INI-style text (described in README.md, "Saved projects"). Writing and parsing are
// pure text work, so the desktop program and plexwright-cli share them and a fuzzer can drive them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/project_tree.h"

namespace plexwright {

inline constexpr int kProjectFormatVersion = 1;
// A project of many thousand Elements stays far below this; anything larger is not a project.
inline constexpr size_t kMaxProjectFileBytes = 16u << 20;
inline constexpr const char *kProjectFileFilter = "Plexwright Projects (*.pwp)|*.pwp|All Files (*.*)|*.*||";
inline constexpr const char *kProjectFileExtension = "pwp";

struct ProjectDescription {
  std::string outputPath;
  bool terminationOn = false;
  // One entry per Program, its Elements in order.
  std::vector<std::vector<ElementRecord>> programs;
};

// The project as it stands: the root's text, every Program under the root and the termination choice.
// An empty tree gives an empty output path and no Programs.
ProjectDescription describeProject(const ProjectTree &tree, const ProjectState &state);

// Replaces the tree with the described project and takes its termination choice. The PID counters
// go on after the highest video and audio PIDs of the project, as if its Elements had just been
// added, and no restart is pending.
void applyProject(const ProjectDescription &project, ProjectTree &tree, ProjectState &state);

std::string writeProjectText(const ProjectDescription &project);

struct ProjectParse {
  std::optional<ProjectDescription> project;
  std::string error;  // "line N: ..." when project is empty
};

// Reads a project text. Every line is checked: unknown sections and keys, repeated keys, values out
// of range and texts a path cannot hold are refused with the line they are on.
ProjectParse parseProjectText(std::string_view text);

}  // namespace plexwright
