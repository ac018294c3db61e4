/*
 * Allocates, enlarges and refills a ring whose raw pointers aim into the vector beside it, so a
 * change of storage must reset them. Equal read and write mean empty, so the ring holds at most
 * size - 1 bytes.
 */
#include "core/input_ring.h"

#include <cstring>
#include <new>

#include "core/callbacks.h"
#include "messages/messages.h"

namespace plex {

void ringCreate(RingStorage &rs, int32_t size, void *inputHandle) {
  try {
    rs.bytes.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc &) {
    fatal(nullptr, 35, kNoPid);
  }
  InputRing &r = rs.ring;
  r.base = rs.bytes.data();
  r.end = r.base + size;
  r.read = r.write = r.scan = r.base;
  r.size = size;
  r.stop = 0;
  rs.inputHandle = inputHandle;
}

// With size 10, read at 7 and write at 3, the 6 buffered bytes move to offsets 0 to 5 and write
// lands at 6. newSize must exceed the buffered count.
bool ringGrow(RingStorage &rs, int32_t newSize) {
  InputRing &r = rs.ring;
  int32_t buffered = ringBuffered(r);
  int32_t scanOffset = ringOffset(r, r.scan);
  std::vector<uint8_t> grown;
  try {
    grown.assign(static_cast<size_t>(newSize), 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  InputRing copy = r;
  ringTake(copy, grown.data(), buffered);
  rs.bytes.swap(grown);
  r.base = rs.bytes.data();
  r.end = r.base + newSize;
  r.size = newSize;
  r.read = r.base;
  r.write = r.base + buffered;
  r.scan = r.base + scanOffset;
  return true;
}

void ringRefill(RingStorage &rs) {
  if (rs.ring.stop) return;
  callRead(rs.inputHandle, &rs.ring);
}

}  // namespace plex
