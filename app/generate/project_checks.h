// What makes a project unable to give a sound transport stream, found before anything is encoded:
// Elements sharing a PID, PIDs the stream keeps for itself, more Elements than the program holds,
// Targa Elements whose format gives no frame rate.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "project/project_tree.h"

namespace plexwright {

inline constexpr int kLowestElementPid = 16;
inline constexpr int kHighestElementPid = 8190;

// The text that stops the run, or nothing when the Elements can be multiplexed. Elements of kinds
// the run leaves out are not looked at.
std::optional<std::string> checkElements(const std::vector<const ElementRecord *> &elements);

}  // namespace plexwright
