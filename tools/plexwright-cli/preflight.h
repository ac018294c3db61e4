// What plexwright-cli checks before a run writes anything: that the output's folder takes files, and
// that no file the run will write (the stream, its log and settings copy, the extractions of the
// transport streams it imports) is one of the files it was given or reads, whatever their order on
// the command line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plexwright {

struct ElementArgument {
  std::string path;
  std::map<std::string, std::string> options;
};

// A file an import will extract: "extracted video" or "extracted audio", its path, and the option
// that names it.
struct PlannedExtraction {
  std::string what;
  std::string path;
  std::string option;
};

// Nothing when the folder of output exists and takes new files and output itself is no folder;
// else the text naming it.
std::optional<std::string> checkOutputFolder(const std::string &output);

struct WriteClash {
  std::string text;      // names the file written and the input
  bool logFree = false;  // the run log is no input, so the refusal may go into it
};

// Nothing when every file the run will write is free of the files it reads; else the clash.
// otherReads are files read besides the Elements' (the encoder settings); rootSettings is the system
// root's own settings file, which the settings copy passes over.
std::optional<WriteClash> checkRunWrites(const std::string &output,
                                         const std::vector<ElementArgument> &elements,
                                         const std::vector<std::string> &otherReads,
                                         const std::vector<PlannedExtraction> &extractions,
                                         const std::string &rootSettings);

}  // namespace plexwright
