/*
 * Opens files through descriptors and moves bytes through one heap block per reader or writer. A
 * reader slides its unread bytes to the front and tops the block up; a writer collects small
 * appends and passes the block on when the next one does not fit. Both remember a failure in a
 * flag that is never cleared, so callers may check once at the end, after finish() for a writer.
 */
#include "tools/tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace plexcore::estools {

namespace {
std::atomic<bool> allocationsFail{false};
}

FileHandle openForReading(const char *path) {
  // Without O_NONBLOCK opening a FIFO waits until something writes it.
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  const int flags = ::fcntl(descriptor, F_GETFL);
  // The type is checked on the open descriptor rather than the path, so the file checked is the
  // file read.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE *file = ::fdopen(descriptor, "rb");
  // A failed fdopen leaves the descriptor open and still owned here.
  if (file == nullptr) ::close(descriptor);
  return FileHandle(file);
}

bool namesOpenFile(const char *path, std::FILE *file) {
  struct stat named {};
  struct stat opened {};
  if (::stat(path, &named) != 0 || ::fstat(::fileno(file), &opened) != 0) return false;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

FileHandle openForWriting(const char *path) {
  // Without O_NONBLOCK opening a FIFO waits until something reads it; with it, a FIFO nothing reads
  // fails at once (ENXIO).
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  const int flags = ::fcntl(descriptor, F_GETFL);
  std::FILE *file = flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0
                        ? ::fdopen(descriptor, "wb")
                        : nullptr;
  if (file == nullptr) ::close(descriptor);
  return FileHandle(file);
}

std::unique_ptr<uint8_t[]> allocateBuffer(std::size_t size) {
  if (allocationsFail.load()) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

void failAllocationsForTesting(bool fail) {
  allocationsFail.store(fail);
}

BlockReader::BlockReader(std::FILE *file, std::size_t blockSize)
    : file_(file), storage_(allocateBuffer(blockSize)), size_(blockSize) {}

std::size_t BlockReader::refill(std::size_t want) {
  if (storage_ == nullptr) return available();
  // Without this limit a full block would ask fread for 0 bytes, and the 0 returned would pass for
  // the end of the file.
  want = std::min(want, size_);
  if (pos_ > 0) {
    // The move makes earlier data() pointers stale; they hold across consume() but not across a
    // refill.
    std::memmove(storage_.get(), storage_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // Read whole blocks; a short read is retried until the end of the file shows.
  while (!atEnd_ && end_ < want) {
    const std::size_t got = std::fread(storage_.get() + end_, 1, size_ - end_, file_);
    end_ += got;
    if (std::ferror(file_) != 0) failed_ = true;
    if (got == 0 || failed_) atEnd_ = true;
  }
  return end_;
}

BlockWriter::BlockWriter(FileHandle file, std::size_t blockSize)
    : file_(std::move(file)), storage_(allocateBuffer(blockSize)), size_(blockSize) {}

bool BlockWriter::flush() {
  if (failed_) return false;
  if (used_ > 0 && std::fwrite(storage_.get(), 1, used_, file_.get()) != used_) failed_ = true;
  // The block is emptied even after a failed write; those bytes are not retried.
  used_ = 0;
  return !failed_;
}

// Flushing first keeps the bytes in order. A piece of a full block or more then goes straight to
// the file, and a smaller one fits the emptied block.
bool BlockWriter::appendSlow(const uint8_t *bytes, std::size_t count) {
  if (!flush()) return false;
  if (count >= size_) {
    if (std::fwrite(bytes, 1, count, file_.get()) != count) failed_ = true;
    return !failed_;
  }
  std::memcpy(storage_.get(), bytes, count);
  used_ = count;
  return true;
}

bool BlockWriter::finish() {
  if (file_ == nullptr) return !failed_;
  flush();
  if (std::fflush(file_.get()) != 0) failed_ = true;
  // Closing can report a late write error. Releasing the handle prevents a second close and lets a
  // repeated finish() return the same result.
  if (std::fclose(file_.release()) != 0) failed_ = true;
  return !failed_;
}

}  // namespace plexcore::estools
