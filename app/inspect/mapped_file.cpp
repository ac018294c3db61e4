#include "inspect/mapped_file.h"

#include "platform/memory_map.h"

namespace plexwright {

bool MappedFile::Open(const std::string &path) {
  Close();
  const int file = openFileForMapping(path.c_str());
  if (file == kInvalidFile) return false;
  uint64_t size = 0;
  // An empty file has nothing to map, so it cannot be opened.
  if (!mappedFileSize(file, size) || size == 0) {
    closeMappedFile(file);
    return false;
  }
  file_ = file;
  size_ = size;
  windowStart_ = windowEnd_ = size;
  windowsMapped_ = 0;
  open_ = true;
  return true;
}

void MappedFile::Close() {
  unmap();
  closeMappedFile(file_);
  file_ = -1;
  size_ = 0;
  open_ = false;
  windowStart_ = windowEnd_ = 0;
}

void MappedFile::unmap() {
  unmapFileView(view_, windowEnd_ - windowStart_);
  view_ = nullptr;
}

const uint8_t *MappedFile::ByteAt(uint64_t offset) {
  if (!open_ || offset >= size_) return nullptr;
  if (view_ && offset >= windowStart_ && offset < windowEnd_) return view_ + (offset - windowStart_);
  uint64_t length = 0;
  if (!remap(offset, length)) return nullptr;
  return view_ + (offset - windowStart_);
}

const uint8_t *MappedFile::ReadBlock(uint64_t offset, uint64_t wanted, uint64_t &available) {
  available = 0;
  if (!open_ || offset >= size_) return nullptr;
  uint64_t length = wanted;
  if (!remap(offset, length)) return nullptr;
  available = length;
  return view_ + (offset - windowStart_);
}

// Window rule: one granule for single bytes and small blocks, the block itself when larger, never
// more than the free address space; the window runs to the end of the file when the access is near it.
bool MappedFile::remap(uint64_t offset, uint64_t &length) {
  const uint64_t granule = mappingGranularity();
  uint64_t space = freeAddressSpace() / granule * granule;
  // Less than one granule free would give a window of size 0 (and a division by zero); ask for one
  // granule and let the platform refuse it if it must.
  if (space < granule) space = granule;

  const uint64_t left = size_ - offset;  // offset < size_, checked by the callers
  if (left <= length) length = left;
  const uint64_t window = length > space ? space : (length < granule ? granule : length);

  uint64_t start = offset < window ? 0 : offset / window * window;
  // A window larger than a granule need not be a multiple of it; views must start on a granule.
  start = start / granule * granule;

  uint64_t windowLength;
  if (left <= window) {
    windowLength = size_ - start;
  } else if (offset + length > start + window) {
    windowLength = offset + length - start;
  } else {
    windowLength = window;
  }

  unmap();
  // Nothing keeps other processes from shortening the file here; touching a mapped page past its
  // end would kill the process, so a window beyond the present end is refused.
  uint64_t presentSize = 0;
  if (mappedFileSize(file_, presentSize) && presentSize >= start + windowLength)
    view_ = mapFileView(file_, start, windowLength);
  if (!view_) {
    windowStart_ = windowEnd_ = size_;
    length = 0;
    return false;
  }
  windowStart_ = start;
  windowEnd_ = start + windowLength;
  ++windowsMapped_;
  return true;
}

}  // namespace plexwright
