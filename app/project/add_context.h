// What one Add of the New Program Wizard works on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui.h"
#include "project/element_list.h"
#include "project/project_tree.h"

namespace plexwright {

// Copies the payload of one PID of a transport stream into a file; 0 on success.
using DemuxFunction =
    std::function<int32_t(const std::string &input, const std::string &output, int32_t pid)>;

// The library's extraction entry.
int32_t runMp2demux(const std::string &input, const std::string &output, int32_t pid);

// Where the encoder's settings file lives: Pixenc.ini in the system root.
std::string defaultEncoderSettingsPath();

struct AddContext {
  Ui &ui;
  ElementList &list;
  ProjectState &state;
  // The encoder's settings file, read and rewritten by the Targa path.
  std::string encoderSettingsPath = defaultEncoderSettingsPath();
  DemuxFunction demux = runMp2demux;
  // The project the Program is added to, whose Elements' files an extraction must not overwrite;
  // null when there is none to consult.
  const ProjectTree *project = nullptr;
};

}  // namespace plexwright
