/*
 * Looks for reasons to refuse a run and returns the text of the first one found, or nothing. One
 * check examines the folder and the files at the output path; the other gathers what the run reads
 * into a RunInputs, then holds the names derived from the output and the planned extractions
 * against it. Both take the log's name from deriveRunNames, so they judge the same file.
 */
#include "preflight.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "generate/generate_transport.h"
#include "generate/run_inputs.h"
#include "generate/run_names.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "project/field_checks.h"

namespace plexwright {
namespace {

constexpr int32_t kDefaultFrames = 30;  // the Targa Information dialog's start values
constexpr int32_t kDefaultStep = 1;

// Only all-lower and all-upper case match; a name ending in "Tga" is handled as an ordinary file.
bool isTarga(const std::string &path) {
  const std::string_view extension = extensionPart(path);
  return extension == "tga" || extension == "TGA";
}

// A missing, unreadable, zero or negative value gives the fallback without a message: frames "0"
// counts as 30 when the fallback is 30.
int64_t numberOption(const ElementArgument &element, const std::string &key, int64_t otherwise) {
  auto found = element.options.find(key);
  if (found == element.options.end()) return otherwise;
  auto value = parseInteger(found->second);
  return value && *value > 0 ? *value : otherwise;
}

// A Targa path stands for a whole set of frames unless the "single" option is present, whatever
// its value. Frames 90 and precision 2 are passed on as given; without them the set is 30 frames
// with step 1.
RunInputs commandLineInputs(const std::vector<ElementArgument> &elements,
                            const std::vector<std::string> &otherReads) {
  RunInputs inputs;
  for (const ElementArgument &element : elements) {
    if (isTarga(element.path) && !element.options.contains("single")) {
      inputs.addFrameset(element.path, std::string(extensionPart(element.path)),
                         numberOption(element, "frames", kDefaultFrames),
                         numberOption(element, "precision", kDefaultStep));
    } else {
      inputs.addFile(element.path, "the input");
    }
  }
  for (const std::string &path : otherReads) inputs.addFile(path, "the encoder settings file");
  return inputs;
}

}  // namespace

std::optional<std::string> checkOutputFolder(const std::string &output) {
  const std::string_view directory = directoryPart(output);
  // A bare "out.mpg" has no directory part and means the current folder.
  const std::string folder = directory.empty() ? std::string(".") : std::string(directory);
  // Without its trailing separator, so a file in the folder's place reads as a file.
  std::string bare = folder;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  std::error_code error;
  // The error_code form does not throw; a lookup that fails gives a status that reads as not
  // existing.
  const auto status = std::filesystem::status(bare, error);
  if (!std::filesystem::exists(status)) return "the output folder " + folder + " does not exist";
  if (!std::filesystem::is_directory(status)) return "the output folder " + folder + " is not a folder";
  // Making a file in a folder takes both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the output folder " + folder + " takes no new files: " + std::strerror(errno);
  // Found only when the stream is opened, after every Targa Element was encoded.
  if (namePart(output).empty() || std::filesystem::is_directory(output, error))
    return "the output " + output + " is a folder; name the stream's file";
  // A file already there that this user may not write is otherwise found only after every Targa
  // Element was encoded.
  const RunNames names = deriveRunNames(output);
  const std::pair<std::string, const char *> written[] = {
      {output, "the output"}, {names.outputDirectory + names.logFileName, "the run log"}};
  // A file that is not there yet passes, since F_OK is asked first; only an existing file without
  // write permission is refused.
  for (const auto &[path, what] : written)
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
      return std::string(what) + " " + path + " cannot be written: " + std::strerror(errno);
  return std::nullopt;
}

std::optional<WriteClash> checkRunWrites(const std::string &output,
                                         const std::vector<ElementArgument> &elements,
                                         const std::vector<std::string> &otherReads,
                                         const std::vector<PlannedExtraction> &extractions,
                                         const std::string &rootSettings) {
  const RunInputs inputs = commandLineInputs(elements, otherReads);
  const RunNames names = deriveRunNames(output);
  // Worked out before the checks because every clash returned below carries it, whichever file the
  // clash is about.
  const bool logFree = !inputs.inputAt(names.outputDirectory + names.logFileName);
  // Only the first line of the message is kept. Without a "\r\n" find gives npos, and substr then
  // keeps the whole text.
  if (auto clash = checkOutputNames(names, inputs))
    return WriteClash{clash->substr(0, clash->find("\r\n")), logFree};
  const std::string settingsCopy = joinPath(names.outputDirectory, kEncoderSettingsName);
  // The copy is not written over the system root's own settings (the run says so in its log).
  const bool copyIsRootFile = !rootSettings.empty() && sameFile(settingsCopy, rootSettings);
  if (auto input = copyIsRootFile ? std::nullopt : inputs.inputAt(settingsCopy))
    return WriteClash{writeClashText("encoder settings copy", settingsCopy, *input, "output folder"),
                      logFree};

  const std::pair<std::string, std::string> runFiles[] = {
      {output, "the output file"},
      {names.outputDirectory + names.logFileName, "the run log"},
      {settingsCopy, "the encoder settings copy"}};
  // Each extraction is held against the inputs first and then against the files the run itself
  // writes. The first match is kept, because a filled taken stops further comparisons, and it
  // names the other file in the message.
  for (const PlannedExtraction &extraction : extractions) {
    std::optional<std::string> taken = inputs.inputAt(extraction.path);
    for (const auto &[path, what] : runFiles)
      if (!taken && sameFile(extraction.path, path)) taken = what + " " + path;
    if (taken)
      return WriteClash{writeClashText(extraction.what, extraction.path, *taken,
                                       "name with " + extraction.option + "=PATH"),
                        logFree};
  }
  return std::nullopt;
}

}  // namespace plexwright
