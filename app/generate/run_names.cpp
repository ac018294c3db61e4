#include "generate/run_names.h"

#include <filesystem>

#include "platform/paths.h"

namespace plexwright {
namespace {

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Paths compared as the file system would resolve them, so "./a.vbs" and "a.vbs" are one file.
std::string comparable(const std::string &path) {
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? path : resolved.lexically_normal().string();
}

}  // namespace

bool sameFile(const std::string &a, const std::string &b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  if (!error) return same;
  return comparable(a) == comparable(b);
}

std::optional<std::string> checkOutputNames(const RunNames &names,
                                            const std::vector<std::string> &inputPaths) {
  const std::string logPath = names.outputDirectory + names.logFileName;
  for (const std::string &input : inputPaths) {
    const char *what = sameFile(names.outputPath, input) ? "output file "
                       : sameFile(logPath, input)        ? "log file "
                                                         : nullptr;
    if (!what) continue;
    const std::string written = what[0] == 'o' ? names.outputPath : logPath;
    return std::string("The ") + what + written + " is the Element file " + input +
           "; the run would write over it.  Choose another output name.\r\nStopping process.\r\n";
  }
  return std::nullopt;
}

RunNames deriveRunNames(const std::string &outputPath) {
  RunNames names;
  names.outputPath = outputPath;
  names.outputFileName = std::string(namePart(outputPath));
  names.outputDirectory = std::string(directoryPart(outputPath));
  names.logFileName = replaceAll(names.outputFileName, ".mpg", "PW.log");
  // Without ".mpg" the log would be the output itself.
  if (names.logFileName == names.outputFileName) names.logFileName += "PW.log";
  return names;
}

EncodedNames::EncodedNames(const RunNames &names, const std::vector<std::string> &inputPaths)
    : directory_(names.outputDirectory) {
  std::string name = replaceAll(names.outputFileName, ".mpg", ".vbs");
  if (name == names.outputFileName) name += ".vbs";
  first_ = name;
  const bool endsVbs = name.size() >= 4 && name.compare(name.size() - 4, 4, ".vbs") == 0;
  stem_ = endsVbs ? name.substr(0, name.size() - 4) : name;
  suffix_ = endsVbs ? ".vbs" : "";
  taken_.insert(comparable(names.outputPath));
  taken_.insert(comparable(names.outputDirectory + names.logFileName));
  for (const std::string &path : inputPaths) taken_.insert(comparable(path));
  inputs_ = inputPaths;
}

std::string EncodedNames::next() {
  for (;;) {
    ++count_;
    std::string name = count_ == 1 ? first_ : stem_ + "_" + std::to_string(count_) + suffix_;
    std::string path = directory_ + name;
    if (!taken_.insert(comparable(path)).second) continue;
    // A hard link to an input has a path of its own but is the input.
    bool input = false;
    for (const std::string &from : inputs_) input = input || sameFile(path, from);
    if (!input) return path;
  }
}

}  // namespace plexwright
