/*
 * Loads a project into memory and replaces one on disk. Loading goes in stages: raw bytes,
 * parsing, then a check of each Element's file. The first stage that fails fills the message and
 * leaves the project empty. Saving writes and flushes a temporary file and only then renames it
 * over the target, so until that last step the earlier save is untouched.
 */
#include "project/project_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace plexwright {
namespace {

std::string systemError() {
  return std::strerror(errno);
}

// The file's bytes, refusing what is not a regular file or is larger than any project; a FIFO or
// a device is never waited on.
std::optional<std::string> readProjectBytes(const std::string &path, std::string &message) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    message = "Couldn't open the project file " + path + ": " + systemError();
    return std::nullopt;
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the file that is checked is the one that is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    message = "The project file " + path + " is not a regular file.";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      message = "Couldn't read the project file " + path + ": " + systemError();
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    // Counts the bytes really read, before appending them, so a file that grows meanwhile still
    // meets the limit. Exactly kMaxProjectFileBytes passes.
    if (bytes.size() + static_cast<size_t>(got) > kMaxProjectFileBytes) {
      ::close(fd);
      message = "The project file " + path + " is larger than any project (" +
                std::to_string(kMaxProjectFileBytes >> 20) + " MB); it was not opened.";
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

bool isRegularFile(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A write may take only part of the text: if 60 of 100 bytes go out, the next call starts at byte
// 60 with 40 left. Empty text succeeds without a write.
bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

ProjectLoad loadProjectFile(const std::string &path) {
  ProjectLoad load;
  std::optional<std::string> bytes = readProjectBytes(path, load.message);
  if (!bytes) return load;
  ProjectParse parse = parseProjectText(*bytes);
  if (!parse.project) {
    load.message = "The project file " + path + " cannot be read: " + parse.error;
    return load;
  }
  const std::string folder(directoryPart(path));
  std::vector<std::string> missing;
  for (std::vector<ElementRecord> &program : parse.project->programs) {
    for (ElementRecord &element : program) {
      if (element.filePath.front() != kPathSeparator) element.filePath = joinPath(folder, element.filePath);
      // A directory or device under that name counts as missing too. The loop goes on, so one
      // message can list them all.
      if (!isRegularFile(element.filePath)) missing.push_back(element.filePath);
    }
  }
  if (!missing.empty()) {
    load.message = "The project " + path + " names files that are not there:\n";
    for (const std::string &file : missing) load.message += "    " + file + "\n";
    load.message += "The project was not opened.";
    return load;
  }
  load.project = std::move(parse.project);
  return load;
}

std::optional<std::string> saveProjectFile(const std::string &path, const std::string &text) {
  const auto failed = [&](const std::string &reason) {
    return "Couldn't save the project to " + path + ": " + reason;
  };
  std::string temporary = std::string(directoryPart(path)) + ".plexwright-save-XXXXXX";
  // mkstemp overwrites the X's in place, so the string must be writable and afterwards holds the
  // real name.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return failed(systemError());
  ::fchmod(fd, 0644);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  // close stands first in the condition so that it runs even when writing failed.
  written = ::close(fd) == 0 && written;
  if (!written) {
    ::unlink(temporary.c_str());
    errno = writeError;
    return failed(systemError());
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // The reason is taken before unlink, which may change errno.
    const std::string reason = systemError();
    ::unlink(temporary.c_str());
    return failed(reason);
  }
  return std::nullopt;
}

}  // namespace plexwright
