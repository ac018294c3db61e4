// The names a run derives from the output path: the output file's name and directory, the run
// log's name and the encoded video files of its Targa Elements. None of them is ever the output.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plexwright {

struct RunNames {
  std::string outputPath;
  std::string outputFileName;
  std::string outputDirectory;  // up to and including the last separator, or empty
  std::string logFileName;
};

RunNames deriveRunNames(const std::string &outputPath);

// True when the two paths name one file: the same device and inode when both exist (so links count),
// else the same path once made absolute and normal.
bool sameFile(const std::string &a, const std::string &b);

// The text that stops a run whose output or log would be written over one of the files it reads,
// or nothing when every name the run writes is free of its inputs.
std::optional<std::string> checkOutputNames(const RunNames &names,
                                            const std::vector<std::string> &inputPaths);

// Gives each Targa Element of a run its own encoded file: the output name with ".mpg" replaced by
// ".vbs" for the first, then "_2", "_3", ... before the extension. A name that would be the output,
// the log or a file the run reads is passed over.
class EncodedNames {
 public:
  EncodedNames(const RunNames &names, const std::vector<std::string> &inputPaths);
  std::string next();

 private:
  std::string directory_;
  std::string first_;
  std::string stem_;
  std::string suffix_;
  std::set<std::string> taken_;
  std::vector<std::string> inputs_;
  int count_ = 0;
};

}  // namespace plexwright
