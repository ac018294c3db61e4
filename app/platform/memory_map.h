#pragma once
// The file and mapping calls a read-only, windowed view of a file needs.

#include <cstdint>

namespace plexwright {

inline constexpr int kInvalidFile = -1;

// Opens path for reading only, with a sequential-scan hint. Gives kInvalidFile when it cannot be
// opened or is not a regular file (directories and devices cannot be mapped); a FIFO is refused
// without waiting for a writer. POSIX has no share
// mode that keeps writers out, so other processes may still write the file.
int openFileForMapping(const char *path);

// The file's size in bytes; false when it cannot be read.
bool mappedFileSize(int file, uint64_t &size);

void closeMappedFile(int file);

// Maps length bytes of file at offset (a multiple of mappingGranularity()) for reading.
// Gives null when the platform refuses (offset misaligned, length 0, address space exhausted).
const uint8_t *mapFileView(int file, uint64_t offset, uint64_t length);

// Releases a view that mapFileView gave, with the same length. Null is ignored.
void unmapFileView(const uint8_t *view, uint64_t length);

// The alignment a view's file offset must have: the page size.
uint64_t mappingGranularity();

// An upper bound of the address space still free for views: the address-space limit less what the
// process already uses, or a large constant when there is no limit.
uint64_t freeAddressSpace();

}  // namespace plexwright
