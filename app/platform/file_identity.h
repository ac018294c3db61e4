#pragma once
// Telling whether two names lead to one file: by device and inode where the file exists, so hard
// and symbolic links count, else by the name the file system would resolve.

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace plexwright {

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId &) const = default;
  auto operator<=>(const FileId &) const = default;
};

// The identity of the file a name leads to (links followed), when it exists.
std::optional<FileId> fileIdOf(const std::string &path);
// The identity of an open file.
std::optional<FileId> fileIdOf(std::FILE *file);

// The path made absolute and normal, with the links of its existing part resolved, so "./a.vbs",
// "a.vbs" and "x/../a.vbs" read alike.
std::string resolvedPath(const std::string &path);

// True when the two names lead to one file: the same device and inode when both exist, else the
// same resolved path.
bool sameFile(const std::string &a, const std::string &b);

}  // namespace plexwright
