// File access shared by the elementary stream tools: large-block reading and writing with
// 64-bit totals, and the tools' working buffers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace plexcore::estools {

struct FileCloser {
  void operator()(std::FILE *file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading; null for anything else. A FIFO or device is refused without
// waiting for a writer, and a directory, which would open and read as empty, is refused too.
FileHandle openForReading(const char *path);
// Creates the file or empties it.
FileHandle openForWriting(const char *path);
// Whether `path` names the open file (by device and inode, so also through hard or symbolic
// links). Asked before an output is emptied, which would destroy the input being read.
bool namesOpenFile(const char *path, std::FILE *file);

// A working buffer; empty when the memory is not available. Tests can make the next
// allocations fail to reach the tools' out-of-memory paths.
std::unique_ptr<uint8_t[]> allocateBuffer(std::size_t size);
void failAllocationsForTesting(bool fail);

// Sequential reader over a file in large blocks. fill() makes bytes contiguous at data()
// without consuming them, so the first bytes can be examined and then read again.
class BlockReader {
 public:
  static constexpr std::size_t kDefaultBlock = std::size_t{256} << 10;

  explicit BlockReader(std::FILE *file, std::size_t blockSize = kDefaultBlock);
  bool valid() const { return storage_ != nullptr; }

  // Returns how many bytes are available at data() after trying to have at least `want`
  // (fewer only at the end of the file). `want` must not exceed the block size.
  std::size_t fill(std::size_t want) {
    if (end_ - pos_ >= want) return end_ - pos_;
    return refill(want);
  }
  // True once a read failed; the bytes before the failure stay available.
  bool failed() const { return failed_; }
  const uint8_t *data() const { return storage_.get() + pos_; }
  std::size_t available() const { return end_ - pos_; }
  void consume(std::size_t count) { pos_ += count; }
  std::size_t blockSize() const { return size_; }

 private:
  std::size_t refill(std::size_t want);

  std::FILE *file_;
  std::unique_ptr<uint8_t[]> storage_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

// Buffered writer that remembers the first failure; finish() flushes and closes.
class BlockWriter {
 public:
  explicit BlockWriter(FileHandle file, std::size_t blockSize = std::size_t{256} << 10);
  bool valid() const { return storage_ != nullptr; }

  bool append(const uint8_t *bytes, std::size_t count) {
    if (failed_) return false;
    if (count <= size_ - used_) {
      std::copy(bytes, bytes + count, storage_.get() + used_);
      used_ += count;
      return true;
    }
    return appendSlow(bytes, count);
  }
  bool flush();
  // Flushes and closes the file; false when any write failed.
  bool finish();

 private:
  bool appendSlow(const uint8_t *bytes, std::size_t count);

  FileHandle file_;
  std::unique_ptr<uint8_t[]> storage_;
  std::size_t size_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace plexcore::estools
