#include "platform/memory_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace plexwright {
namespace {

// Used when the process has no address-space limit: far above any view this program maps, and
// still representable in size_t on 64-bit systems.
constexpr uint64_t kUnlimitedAddressSpace =
    std::min<uint64_t>(uint64_t{1} << 40, std::numeric_limits<size_t>::max() / 2);

// Bytes of address space the process maps now, from /proc; 0 when unknown.
uint64_t usedAddressSpace() {
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(statm, "%llu", &pages);
  std::fclose(statm);
  return read == 1 ? pages * mappingGranularity() : 0;
}

}  // namespace

int openFileForMapping(const char *path) {
  if (!path) return kInvalidFile;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is refused just below.
  const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return kInvalidFile;
  struct stat status {};
  const int flags = fcntl(file, F_GETFL);
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(file);
    return kInvalidFile;
  }
  posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

bool mappedFileSize(int file, uint64_t &size) {
  struct stat status {};
  if (file < 0 || fstat(file, &status) != 0 || status.st_size < 0) return false;
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

void closeMappedFile(int file) {
  if (file >= 0) close(file);
}

const uint8_t *mapFileView(int file, uint64_t offset, uint64_t length) {
  if (file < 0 || length == 0 || length > std::numeric_limits<size_t>::max() ||
      offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return nullptr;
  void *view =
      mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, file, static_cast<off_t>(offset));
  return view == MAP_FAILED ? nullptr : static_cast<const uint8_t *>(view);
}

void unmapFileView(const uint8_t *view, uint64_t length) {
  if (view && length > 0) munmap(const_cast<uint8_t *>(view), static_cast<size_t>(length));
}

uint64_t mappingGranularity() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

uint64_t freeAddressSpace() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimitedAddressSpace;
  const uint64_t total = static_cast<uint64_t>(limit.rlim_cur);
  const uint64_t used = usedAddressSpace();
  return used < total ? total - used : 0;
}

}  // namespace plexwright
