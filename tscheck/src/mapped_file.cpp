#include "mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace tscheck {

namespace {
constexpr size_t kPage = 4096;

// The mappings open now, for the SIGBUS handler: lock-free, since a handler may take no lock.
constexpr int kSlots = 64;
struct Slot {
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> shrank{false};
  std::atomic<bool> used{false};
};
Slot slots[kSlots];
struct sigaction previousBusAction {};
uintptr_t pageSize = kPage;

void passOn(int number, siginfo_t *info, void *context) {
  if (previousBusAction.sa_flags & SA_SIGINFO) {
    if (previousBusAction.sa_sigaction) previousBusAction.sa_sigaction(number, info, context);
    return;
  }
  if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    previousBusAction.sa_handler(number);
    return;
  }
  // Not ours and nobody else's: the default, which ends the process when the access is retried.
  ::signal(SIGBUS, SIG_DFL);
}

// Async-signal-safe: atomics and mmap only.
extern "C" void onBusError(int number, siginfo_t *info, void *context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot &slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= end) continue;
    // The pages from here to the end are gone from the file: zeros in their place.
    const uintptr_t from = at / pageSize * pageSize;
    void *zeros = ::mmap(reinterpret_cast<void *>(from), end - from, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.shrank.store(true, std::memory_order_release);
    return;
  }
  passOn(number, info, context);
}

void installBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size > 0) pageSize = static_cast<uintptr_t>(size);
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(SIGBUS, &action, &previousBusAction);
  });
}

int takeSlot(const void *data, size_t length) {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
    slots[i].shrank.store(false, std::memory_order_relaxed);
    slots[i].end.store(reinterpret_cast<uintptr_t>(data) + length, std::memory_order_release);
    slots[i].begin.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
    return i;
  }
  return -1;  // more files open at once than slots: those go unguarded
}

void freeSlot(int i) {
  if (i < 0) return;
  slots[i].begin.store(0, std::memory_order_release);
  slots[i].end.store(0, std::memory_order_release);
  slots[i].used.store(false, std::memory_order_release);
}
}  // namespace

MappedFile::~MappedFile() {
  stopHelper();
  freeSlot(slot_);
  if (data_) ::munmap(const_cast<uint8_t *>(data_), length_);
}

bool MappedFile::shrank() const {
  return slot_ >= 0 && slots[slot_].shrank.load(std::memory_order_acquire);
}

bool MappedFile::open(int fd, size_t length) {
  if (length == 0) return false;
  installBusHandler();
  void *map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t *>(map);
  length_ = length;
  slot_ = takeSlot(map, length);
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
