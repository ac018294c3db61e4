#include "packet_framer.h"

#include <cstring>

#include "check_limits.h"
#include "ts_packet.h"

namespace tscheck {

namespace {
constexpr size_t kNpos = static_cast<size_t>(-1);
constexpr int kUnitSizes[] = {188, 192, 204};
// More than framing looks ahead of a position: a whole unit, or the sync bytes that acquire sync.
constexpr size_t kCarryAhead = (kSyncAcquireGoodBytes + 1) * 204;
constexpr size_t kPrefetchAhead = 2048;
}  // namespace

void PacketFramer::feed(const uint8_t *data, size_t size, bool lasting) {
  bytesRead_ += static_cast<int64_t>(size);
  if (!carry_.empty()) {
    // Only the bytes that finish what the last feed left go through the carry: with this many more
    // bytes behind it, framing always gets past the carried ones, and goes on in the new data itself.
    size_t held = carry_.size();
    size_t take = size < kCarryAhead ? size : kCarryAhead;
    carry_.insert(carry_.end(), data, data + take);
    size_t used = process(carry_.data(), carry_.size(), false, false);
    if (used < held && take < size) {  // not with kCarryAhead; should it happen, all goes through the carry
      carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(used));
      carry_.insert(carry_.end(), data + take, data + size);
      used = process(carry_.data(), carry_.size(), false, false);
      take = size;
    }
    if (take == size) {
      carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(used));
      return;
    }
    carry_.clear();
    data += used - held;
    size -= used - held;
  }
  size_t used = process(data, size, false, lasting);
  carry_.assign(data + used, data + size);
}

void PacketFramer::finish() {
  size_t used = process(carry_.data(), carry_.size(), true, false);
  (void)used;
  carry_.clear();
  // A stream that never had sync, an empty one too, is not a transport stream.
  if (!everSynced_) sink_(nullptr, 0, FrameEvent::SyncLoss, false);
}

size_t PacketFramer::findSync(const uint8_t *data, size_t size, bool last, bool &needMore) {
  needMore = false;
  for (size_t at = 0; at < size; ++at) {
    if (data[at] != kSyncByte) continue;
    // At the end, a sync byte with less than a packet behind it frames nothing: garbage ending in
    // 0x47 is no transport stream.
    if (last && size - at < static_cast<size_t>(kPacketBytes)) return kNpos;
    for (int unit : kUnitSizes) {
      if (unit_ && unit != unit_) continue;  // once known, the unit size stays
      size_t step = static_cast<size_t>(unit);
      size_t avail = (size - at - 1) / step + 1;  // sync positions inside the data
      if (avail < static_cast<size_t>(kSyncAcquireGoodBytes) && !last) {
        needMore = true;
        return at;
      }
      size_t need = avail < static_cast<size_t>(kSyncAcquireGoodBytes) ? avail : kSyncAcquireGoodBytes;
      bool all = true;
      for (size_t k = 1; k < need && all; ++k) all = data[at + k * step] == kSyncByte;
      if (all && (need > 1 || unit == kUnitSizes[0] || unit_)) {
        unit_ = unit;
        return at;
      }
    }
  }
  return kNpos;
}

size_t PacketFramer::process(const uint8_t *data, size_t size, bool last, bool lasting) {
  size_t at = 0;
  while (at < size) {
    if (!inSync_) {
      bool needMore = false;
      size_t found = findSync(data + at, size - at, last, needMore);
      if (found == kNpos) return size;  // no sync byte left: nothing to keep
      at += found;
      if (needMore) return at;
      inSync_ = true;
      everSynced_ = true;
      badInRow_ = 0;
    }
    size_t unit = static_cast<size_t>(unit_);
    if (size - at < unit) {
      // A final unit short of its parity bytes still carries a whole packet.
      if (last && size - at >= kPacketBytes && data[at] == kSyncByte)
        sink_(data + at, packetNumber_++, FrameEvent::Packet, lasting);
      return last ? size : at;
    }
    const uint8_t *packet = data + at;
    // The bytes come from memory, not from a cache: ask for them a few packets ahead.
    if (size - at > kPrefetchAhead + 64) __builtin_prefetch(packet + kPrefetchAhead);
    if (packet[0] == kSyncByte) {
      badInRow_ = 0;
      sink_(packet, packetNumber_++, FrameEvent::Packet, lasting);
    } else {
      sink_(packet, packetNumber_++, FrameEvent::SyncByteError, lasting);
      if (++badInRow_ >= kSyncLossBadBytes) {
        sink_(nullptr, packetNumber_, FrameEvent::SyncLoss, false);
        inSync_ = false;
        at += 1;
        continue;
      }
    }
    at += unit;
  }
  return at;
}

}  // namespace tscheck
