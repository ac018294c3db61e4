/*
 * Opens with O_NONBLOCK, then clears that flag before wrapping the descriptor in a FILE, so later
 * reads and writes block as usual. Until fdopen succeeds the descriptor belongs to the function
 * that opened it, which must close it on failure.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plexwright {
namespace {

// O_NONBLOCK only for the open: a FIFO without a writer would otherwise wait for ever.
int openWithoutWaiting(const std::string &path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

std::FILE *openRegularFile(const std::string &path, std::string *whyNot) {
  const int fd = openWithoutWaiting(path);
  if (fd < 0) {
    if (whyNot) *whyNot = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  const int flags = ::fcntl(fd, F_GETFL);
  // Checked on the open descriptor, not the path, so the file tested is the one that will be read
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (whyNot) *whyNot = kNotRegularFile;
    ::close(fd);
    return nullptr;
  }
  std::FILE *file = ::fdopen(fd, "rb");
  if (!file) {
    if (whyNot) *whyNot = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

// Directories and devices can pass too, since the type is not looked at.
bool canOpenForReading(const std::string &path) {
  const int fd = openWithoutWaiting(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::FILE *openForWriting(const std::string &path, bool append) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE *file = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0
                        ? ::fdopen(fd, append ? "ab" : "wb")
                        : nullptr;
  if (!file) {
    // close may overwrite errno, which callers read for the reason.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

}  // namespace plexwright
