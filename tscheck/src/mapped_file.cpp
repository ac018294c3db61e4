#include "mapped_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <exception>

namespace tscheck {

namespace {
constexpr size_t kPage = 4096;
}  // namespace

MappedFile::~MappedFile() {
  stopHelper();
  if (data_) ::munmap(const_cast<uint8_t *>(data_), length_);
}

bool MappedFile::open(int fd, size_t length) {
  if (length == 0) return false;
  void *map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t *>(map);
  length_ = length;
  ::madvise(map, length, MADV_SEQUENTIAL);
  try {
    helper_ = std::thread([this] { run(); });
  } catch (const std::exception &) {
    // No thread to spare: the reader faults its pages in and drops them itself.
  }
  return true;
}

void MappedFile::reached(size_t position) {
  if (helper_.joinable()) {
    // The helper moves a step at a time: it is woken when the reader enters a new one.
    bool newStep = position / kStep != reached_.load(std::memory_order_relaxed) / kStep;
    reached_.store(position, std::memory_order_release);
    if (newStep) reached_.notify_one();
    // A helper held up by a busy machine leaves the dropping to the reader, so memory stays bounded.
    if (position < dropped_.load(std::memory_order_relaxed) + kBehind + 3 * kStep) return;
  }
  while (dropStep(position)) {
  }
}

void MappedFile::populate(size_t from, size_t length) {
#ifdef MADV_POPULATE_READ
  if (!touchPages_ && ::madvise(const_cast<uint8_t *>(data_) + from, length, MADV_POPULATE_READ) != 0)
    touchPages_ = true;  // a kernel without it: reading the bytes faults the pages in
#else
  touchPages_ = true;
#endif
  // Reading every cache line also brings the bytes from memory into the shared cache ahead of the reader.
  unsigned sum = 0;
  for (size_t at = from; at < from + length; at += 64) sum += *static_cast<const volatile uint8_t *>(data_ + at);
  (void)sum;
}

// Drops the next step of pages that is far enough behind `position`; false when there is none. The
// reader and the helper may both try: each step goes to one of them.
bool MappedFile::dropStep(size_t position) {
  size_t from = dropped_.load(std::memory_order_relaxed);
  if (from + kBehind + kStep > position) return false;
  if (dropped_.compare_exchange_strong(from, from + kStep, std::memory_order_relaxed))
    ::madvise(const_cast<uint8_t *>(data_) + from, kStep, MADV_DONTNEED);
  return true;
}

void MappedFile::run() {
  size_t mapped = 0;
  for (;;) {
    size_t at = reached_.load(std::memory_order_acquire);
    if (ending_.load(std::memory_order_acquire)) return;
    // What the reader has passed it has faulted in itself, and may have dropped already.
    mapped = std::max(mapped, at / kStep * kStep);
    while (mapped < std::min(length_, at + kAhead)) {
      size_t n = std::min(kStep, length_ - mapped);
      populate(mapped, n);
      mapped += n;
      if (ending_.load(std::memory_order_acquire)) return;
    }
    while (dropStep(at)) {
    }
    reached_.wait(at, std::memory_order_acquire);
  }
}

void MappedFile::stopHelper() {
  if (!helper_.joinable()) return;
  ending_.store(true, std::memory_order_release);
  reached_.store(SIZE_MAX, std::memory_order_release);
  reached_.notify_one();
  helper_.join();
}

}  // namespace tscheck
