/*
 * Carries the output path between the settings file and memory. ReadSettingsFile tries the current
 * directory, then the root, and notes where it found the file; WriteSettingsFile writes back to
 * that place. The two share fileBytes: the read stores the whole text, and the write replaces its
 * first line and keeps the rest. The read must therefore come first, or the written file has one
 * line only.
 */
#include "shell/app_settings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/paths.h"

namespace plexwright {
namespace {

bool readWholeFile(const std::string &path, std::string &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string withSeparator(std::string directory) {
  // An empty directory stays empty, so the resulting path is relative.
  if (!directory.empty() && directory.back() != kPathSeparator) directory.push_back(kPathSeparator);
  return directory;
}

}  // namespace

std::string firstSettingsLine(const std::string &bytes) {
  const size_t end = bytes.find("\r\n");
  return end == std::string::npos ? bytes : bytes.substr(0, end);
}

std::string withFirstLine(const std::string &bytes, const std::string &line) {
  const size_t end = bytes.find("\r\n");
  if (end == std::string::npos) return line;
  // The tail starts at the line break itself, which is how the break after the first line is kept.
  return line + bytes.substr(end);
}

void ReadSettingsFile(StoredSettings &settings, const std::string &currentDirectory,
                      const std::string &rootDirectory) {
  for (const std::string &directory : {withSeparator(currentDirectory), withSeparator(rootDirectory)}) {
    std::string bytes;
    const std::string path = directory + settings.settingsFileName;
    if (!readWholeFile(path, bytes)) continue;
    settings.fileBytes = bytes;
    settings.settingsDirectory = std::string(directoryPart(path));
    const std::string line = firstSettingsLine(bytes);
    settings.outputDirectory = std::string(directoryPart(line));
    settings.outputFileName = std::string(namePart(line));
    return;
  }
  settings.settingsDirectory = withSeparator(rootDirectory);
}

bool WriteSettingsFile(StoredSettings &settings, Ui &ui) {
  const std::string bytes = withFirstLine(settings.fileBytes, settings.outputPath());
  std::ofstream out(settings.settingsPath(), std::ios::binary | std::ios::trunc);
  if (!out) {
    // Saved before the first message box, whose own calls may change errno.
    const int error = errno;
    ui.tell(kSettingsWriteFailed);
    ui.tell(std::strerror(error));
    return false;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    const int error = errno;
    ui.tell(kSettingsWriteFailed);
    ui.tell(std::strerror(error));
    return false;
  }
  // Updated only after a full write, so a failed one leaves the old text for another try.
  settings.fileBytes = bytes;
  return true;
}

}  // namespace plexwright
