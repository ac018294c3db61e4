// A file read front to back through one mapping of the whole of it, so its bytes need no copy and stay
// where they are while the reader's queues still refer to them. A helper thread maps the pages a few
// windows ahead of the reader, so it does not wait on page faults, and drops those a few windows behind
// it, so the memory in use stays that of those windows whatever the file's length. A dropped page comes
// back from the page cache should anything look at it again.
//
// A file cut shorter while it is mapped would end the process with SIGBUS at the first page past its
// new end. A handler of the library's own (installed once, passing every other SIGBUS on) puts zero
// pages in place of the missing ones, so the reading goes on, and the mapping reports that it shrank.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace tscheck {

class MappedFile {
 public:
  static constexpr size_t kStep = 2 << 20;     // a multiple of every page size
  static constexpr size_t kAhead = 3 * kStep;   // mapped in ahead of the reader
  static constexpr size_t kBehind = 4 * kStep;  // kept behind it

  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  // Maps `length` bytes of fd; false when it cannot be mapped (then nothing else may be called).
  bool open(int fd, size_t length);
  const uint8_t *data() const { return data_; }
  size_t size() const { return length_; }
  // The reader has read up to `position`.
  void reached(size_t position);
  // The file was cut shorter while it was read: bytes past its new end read as zeros.
  bool shrank() const;

 private:
  void run();
  void populate(size_t from, size_t length);
  bool dropStep(size_t position);
  void stopHelper();

  const uint8_t *data_ = nullptr;
  size_t length_ = 0;
  int slot_ = -1;  // in the table the SIGBUS handler looks in
  bool touchPages_ = false;
  std::thread helper_;
  alignas(64) std::atomic<size_t> reached_{0};
  std::atomic<bool> ending_{false};
  alignas(64) std::atomic<size_t> dropped_{0};  // pages before this are dropped (or being dropped)
};

}  // namespace tscheck
