// The names a run derives from the output path: the output file's name and directory, the run
// log's name and the encoded video files of its Targa Elements. None of them is ever the output.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "generate/run_inputs.h"

namespace plexwright {

struct RunNames {
  std::string outputPath;
  std::string outputFileName;
  std::string outputDirectory;  // up to and including the last separator, or empty
  std::string logFileName;
};

RunNames deriveRunNames(const std::string &outputPath);

// The text that stops a run whose output or log would be written over one of the files it reads,
// or nothing when both are free of its inputs.
std::optional<std::string> checkOutputNames(const RunNames &names, const RunInputs &inputs);

// Gives each Targa Element of a run its own encoded file: the output name with ".mpg" replaced by
// ".vbs" for the first, then "_2", "_3", ... before the extension. A name that would be the output,
// the log or a file the run reads is passed over.
class EncodedNames {
 public:
  EncodedNames(const RunNames &names, const RunInputs &inputs);
  std::string next();

 private:
  std::string directory_;
  std::string first_;
  std::string stem_;
  std::string suffix_;
  std::set<std::string> taken_;
  const RunInputs &inputs_;
  int count_ = 0;
};

// The fallback files of a run in the system root, each created here and exclusively, so it is never
// another run's file nor an input: vid00001.mpg, vid00002.mpg, ... for the stream, and newclip.vbs,
// newclip_2.vbs, ... (numbered as the encoded names are) for the encoded videos. Nothing when the
// folder takes no new file.
std::optional<std::string> claimOutputFallback(const std::string &directory);
std::optional<std::string> claimEncodedFallback(const std::string &directory);

}  // namespace plexwright
