#include "generate/run_inputs.h"

#include <sys/stat.h>

#include <filesystem>

#include "generate/frame_names.h"
#include "platform/paths.h"

namespace plexwright {
namespace {

// Links followed by hand as far as this, so a chain that loops ends.
constexpr int kMaxLinkHops = 16;
// More digits than this cannot be a frame number (frame names keep at most 18).
constexpr size_t kMaxFrameDigits = 18;

// A folder without its trailing separators, resolved, so "a/" and "./a" compare alike.
std::string resolvedDirectory(std::string directory) {
  while (directory.size() > 1 && directory.back() == kPathSeparator) directory.pop_back();
  std::string resolved = resolvedPath(directory.empty() ? std::string(".") : directory);
  while (resolved.size() > 1 && resolved.back() == kPathSeparator) resolved.pop_back();
  return resolved;
}

std::string frameText(const std::string &firstPath, const std::string &path) {
  return "frame " + path + " of the Targa sequence that starts at " + firstPath;
}

}  // namespace

void RunInputs::addFile(const std::string &path, const std::string &what) {
  if (path.empty()) return;
  const std::string description = what + " " + path;
  byName_.emplace(resolvedPath(path), description);
  if (auto id = fileIdOf(path)) byId_.emplace(*id, description);
}

void RunInputs::addFrameset(const std::string &firstPath, const std::string &extension, int64_t count,
                            int64_t step) {
  const FrameNumbering numbering = splitFramePath(firstPath, searchExtension(extension));
  Frameset frames;
  frames.directory = resolvedDirectory(std::string(directoryPart(numbering.prefix)));
  frames.namePrefix = std::string(namePart(numbering.prefix));
  frames.width = numbering.width;
  frames.first = numbering.number;
  frames.count = count > 0 ? count : 0;
  frames.step = step > 0 ? step : 1;
  frames.extension = extension;
  frames.firstPath = firstPath;
  addFile(firstPath, "the first frame of the Targa sequence");
  noteFramesOnDisk(frames);
  framesets_.push_back(std::move(frames));
}

void RunInputs::addElement(const ElementRecord &element) {
  if (element.kind == ElementKind::TargaFrameset) {
    addFrameset(element.filePath, element.fileExtension, element.frameCount, element.frameStep);
  } else {
    addFile(element.filePath, "the Element file");
  }
}

// The number of the frame called name, when it is one of the sequence's frames.
std::optional<int64_t> RunInputs::frameNumber(const Frameset &frames, const std::string &name) {
  if (name.compare(0, frames.namePrefix.size(), frames.namePrefix) != 0) return std::nullopt;
  const std::string tail = "." + frames.extension;
  if (name.size() < frames.namePrefix.size() + tail.size() ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  const std::string digits =
      name.substr(frames.namePrefix.size(), name.size() - tail.size() - frames.namePrefix.size());
  if (digits.empty() || digits.size() > kMaxFrameDigits) return std::nullopt;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // Only the spelling the run reads: the number padded to the first file's width.
  FrameNumbering numbering{frames.namePrefix, frames.width, frames.first};
  if (frameFileName(numbering, number, frames.extension) != name) return std::nullopt;
  const int64_t offset = number - frames.first;
  if (offset < 0 || offset % frames.step != 0 || offset / frames.step >= frames.count) return std::nullopt;
  return number;
}

// Files already there count by their identity too, so a link to a frame under any name is found.
void RunInputs::noteFramesOnDisk(const Frameset &frames) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(frames.directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!frameNumber(frames, name)) continue;
    const std::string path = entry->path().string();
    if (auto id = fileIdOf(path)) byId_.emplace(*id, frameText(frames.firstPath, path));
  }
}

std::optional<std::string> RunInputs::inputNamed(const std::string &path) const {
  const std::string resolved = resolvedPath(path);
  if (auto found = byName_.find(resolved); found != byName_.end()) return found->second;
  const std::string directory = std::string(directoryPart(resolved));
  const std::string name = std::string(namePart(resolved));
  for (const Frameset &frames : framesets_) {
    if (resolvedDirectory(directory) != frames.directory) continue;
    if (frameNumber(frames, name)) return frameText(frames.firstPath, resolved);
  }
  return std::nullopt;
}

std::optional<std::string> RunInputs::inputAt(const std::string &path) const {
  if (auto id = fileIdOf(path)) {
    if (auto found = byId_.find(*id); found != byId_.end()) return found->second;
  }
  // A link that leads nowhere yet would be created at its target: follow it by hand.
  std::filesystem::path hop = path;
  for (int i = 0; i < kMaxLinkHops; ++i) {
    if (auto input = inputNamed(hop.string())) return input;
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(hop, error)) || error) break;
    const std::filesystem::path target = std::filesystem::read_symlink(hop, error);
    if (error) break;
    hop = target.is_absolute() ? target : hop.parent_path() / target;
  }
  return std::nullopt;
}

std::string writeClashText(const std::string &written, const std::string &path, const std::string &input,
                           const std::string &remedy) {
  return "The " + written + " " + path + " is " + input + "; the run would write over it.  Choose another " +
         remedy + ".";
}

}  // namespace plexwright
