// Every file a run reads or was given: the Elements' files, every frame of a Targa sequence, the
// encoder settings, an imported transport stream. Nothing the run writes may be one of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "project/project_tree.h"

namespace plexwright {

class RunInputs {
 public:
  // what names the file in messages ("the Element file", "the encoder settings file").
  void addFile(const std::string &path, const std::string &what);
  // The frames of a numbered sequence: count numbers from the first file's on, every step-th.
  void addFrameset(const std::string &firstPath, const std::string &extension, int64_t count, int64_t step);
  // An Element's file, or all its frames for a Targa frameset.
  void addElement(const ElementRecord &element);

  // The input that writing path would destroy, as "<what> <path>" (by device and inode, by name, or
  // along the symbolic links path leads through), or nothing when path is free.
  std::optional<std::string> inputAt(const std::string &path) const;

 private:
  struct Frameset {
    std::string directory;   // resolved
    std::string namePrefix;  // the frames' names up to the number
    size_t width = 0;
    int64_t first = 0;
    int64_t count = 0;
    int64_t step = 1;
    std::string extension;
    std::string firstPath;
  };
  static std::optional<int64_t> frameNumber(const Frameset &frames, const std::string &name);
  std::optional<std::string> inputNamed(const std::string &path) const;
  void noteFramesOnDisk(const Frameset &frames);

  std::map<std::string, std::string> byName_;  // resolved path -> description
  std::map<FileId, std::string> byId_;
  std::vector<Frameset> framesets_;
};

// "The <written> <path> is <input>; the run would write over it.  Choose another <remedy>."
std::string writeClashText(const std::string &written, const std::string &path, const std::string &input,
                           const std::string &remedy);

}  // namespace plexwright
