// Opening files that must be regular files: a directory, FIFO or device would read as empty, never
// end or block, so plexmux takes its inputs and configurations only from regular files.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace plexmux {

// Identity of a file on its file system, for telling whether two names are one file.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId &) const = default;
};

// A read-only descriptor of a regular file, or -1 (errno set) for anything else. A FIFO is never waited on.
int openRegularFile(const std::string &path);
// The identity of an open descriptor, and of a named file (following links) when it exists.
std::optional<FileId> fileIdOf(int fd);
std::optional<FileId> fileIdOf(const std::string &path);

}  // namespace plexmux
