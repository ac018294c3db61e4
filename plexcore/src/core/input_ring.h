// The library's side of the input ring shared with the host's read callback.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "plexcore.h"

namespace plex {

struct MuxContext;

struct RingStorage {
  std::vector<uint8_t> bytes;
  InputRing ring{};
  void *inputHandle = nullptr;
};

// Allocates `size` bytes (fatal 35 without a context PID when it fails) and sets an empty ring.
void ringCreate(RingStorage &rs, int32_t size, void *inputHandle);
// Grows the ring keeping the buffered bytes in order (read moves to base); false when allocation fails.
bool ringGrow(RingStorage &rs, int32_t newSize);
// Asks the host for more bytes (unless the stop flag is set).
void ringRefill(RingStorage &rs);

// Bytes between read and write (wrapping).
inline int32_t ringBuffered(const InputRing &r) {
  auto d = r.write - r.read;
  return static_cast<int32_t>(d >= 0 ? d : d + r.size);
}
// Offset of p from read, following the wrap.
inline int32_t ringOffset(const InputRing &r, const uint8_t *p) {
  auto d = p - r.read;
  return static_cast<int32_t>(d >= 0 ? d : d + r.size);
}
inline uint8_t *ringAdvance(const InputRing &r, uint8_t *p, int32_t n) {
  p += n;
  if (p >= r.end) p -= r.size;
  return p;
}
inline uint8_t ringByteAt(const InputRing &r, int32_t offsetFromRead) {
  return *ringAdvance(r, r.read, offsetFromRead);
}
// Copies n bytes from read into out, wrapping, and advances read.
inline void ringTake(InputRing &r, uint8_t *out, int32_t n) {
  const int32_t first = static_cast<int32_t>(r.end - r.read);
  if (n <= first) {
    std::memcpy(out, r.read, static_cast<size_t>(n));
    r.read += n;
    if (r.read == r.end) r.read = r.base;
    return;
  }
  std::memcpy(out, r.read, static_cast<size_t>(first));
  std::memcpy(out + first, r.base, static_cast<size_t>(n - first));
  r.read = r.base + (n - first);
}

// ringTake of a count known when compiling (a full packet's payload): the copy is then a few
// vector moves in place instead of a call.
template <int32_t N>
inline void ringTakeFixed(InputRing &r, uint8_t *out) {
  if (N <= r.end - r.read) {
    std::memcpy(out, r.read, static_cast<size_t>(N));
    r.read += N;
    if (r.read == r.end) r.read = r.base;
    return;
  }
  ringTake(r, out, N);
}

}  // namespace plex
