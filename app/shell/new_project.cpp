#include "shell/new_project.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace plexwright {

bool directoryIsWritable(const std::string &outputPath) {
  const std::string probe = joinPath(directoryPart(outputPath), "test.txt");
  // O_EXCL first: only a file this test created is deleted afterwards.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  }
  if (errno != EEXIST) return false;
  fd = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace plexwright
