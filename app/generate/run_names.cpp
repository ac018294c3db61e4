/*
 * Turns the output path into the names of a run's files and keeps those names apart from each
 * other and from the run's inputs. The names from deriveRunNames feed both checkOutputNames, which
 * only reports a clash, and EncodedNames, which steps past one. These work on names and create
 * nothing, whereas the two fallback functions leave an empty file behind to hold the name they
 * return.
 */
#include "generate/run_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/file_identity.h"
#include "platform/paths.h"

namespace plexwright {
namespace {

// A folder full of fallback files from failed runs ends the search somewhere.
constexpr int kMaxFallbacks = 99999;

// The search resumes behind the inserted text, so a replacement that contains from cannot loop;
// from must not be empty.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Creates the first of the numbered names that does not exist yet. O_EXCL also refuses a name that
// is a symbolic link, so nothing is ever written through one.
std::optional<std::string> claimFirstFree(const std::string &directory,
                                          const std::function<std::string(int)> &nameOf) {
  for (int number = 1; number <= kMaxFallbacks; ++number) {
    const std::string path = joinPath(directory, nameOf(number));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name already in use is worth another number; other errors, such as a missing folder,
    // end the search at once.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> checkOutputNames(const RunNames &names, const RunInputs &inputs) {
  const std::string logPath = names.outputDirectory + names.logFileName;
  std::optional<std::string> clash;
  if (auto input = inputs.inputAt(names.outputPath)) {
    clash = writeClashText("output file", names.outputPath, *input, "output name");
  } else if (auto logInput = inputs.inputAt(logPath)) {
    clash = writeClashText("log file", logPath, *logInput, "output name");
  }
  if (clash) *clash += "\r\nStopping process.\r\n";
  return clash;
}

RunNames deriveRunNames(const std::string &outputPath) {
  RunNames names;
  names.outputPath = outputPath;
  names.outputFileName = std::string(namePart(outputPath));
  names.outputDirectory = std::string(directoryPart(outputPath));
  // "a.mpg" gives "aPW.log". The match is case-sensitive and not tied to the end: "a.MPG" gives
  // "a.MPGPW.log".
  names.logFileName = replaceAll(names.outputFileName, ".mpg", "PW.log");
  // Without ".mpg" the log would be the output itself.
  if (names.logFileName == names.outputFileName) names.logFileName += "PW.log";
  return names;
}

EncodedNames::EncodedNames(const RunNames &names, const RunInputs &inputs)
    : directory_(names.outputDirectory), inputs_(inputs) {
  std::string name = replaceAll(names.outputFileName, ".mpg", ".vbs");
  if (name == names.outputFileName) name += ".vbs";
  first_ = name;
  // "a.mpg.bak" becomes "a.vbs.bak", which has no ".vbs" at its end, so its second name is
  // "a.vbs.bak_2".
  const bool endsVbs = name.size() >= 4 && name.compare(name.size() - 4, 4, ".vbs") == 0;
  stem_ = endsVbs ? name.substr(0, name.size() - 4) : name;
  suffix_ = endsVbs ? ".vbs" : "";
  taken_.insert(resolvedPath(names.outputPath));
  taken_.insert(resolvedPath(names.outputDirectory + names.logFileName));
}

std::string EncodedNames::next() {
  for (;;) {
    ++count_;
    std::string name = count_ == 1 ? first_ : stem_ + "_" + std::to_string(count_) + suffix_;
    std::string path = directory_ + name;
    // The insert both tests and reserves the name. A refused name still uses up its number: if
    // "a.vbs" is an input, the first call returns "a_2.vbs".
    if (!taken_.insert(resolvedPath(path)).second) continue;
    if (!inputs_.inputAt(path)) return path;
  }
}

std::optional<std::string> claimOutputFallback(const std::string &directory) {
  return claimFirstFree(directory, [](int number) {
    char name[32];
    // Five digits hold every number up to kMaxFallbacks, so the name always fits the buffer.
    std::snprintf(name, sizeof name, "vid%05d.mpg", number);
    return std::string(name);
  });
}

std::optional<std::string> claimEncodedFallback(const std::string &directory) {
  return claimFirstFree(directory, [](int number) {
    return number == 1 ? std::string("newclip.vbs") : "newclip_" + std::to_string(number) + ".vbs";
  });
}

}  // namespace plexwright
