// Finds the packets in a byte stream of 188-, 192- (4-byte prefix) or 204-byte (16 parity bytes)
// units, follows their sync bytes and hands each packet on with its number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tscheck {

enum class FrameEvent { Packet, SyncByteError, SyncLoss };

class PacketFramer {
 public:
  // The callback gets 188 bytes (nullptr for a sync loss), the packet's number, what happened, and
  // whether the bytes stay readable until the end of the pass (see feed) or only during the call.
  using Sink = std::function<void(const uint8_t *, int64_t, FrameEvent, bool)>;
  explicit PacketFramer(Sink sink) : sink_(std::move(sink)) {}

  // lasting: the caller keeps the bytes readable, at the same place, until the pass has ended, so the
  // packets in them need not be copied.
  void feed(const uint8_t *data, size_t size, bool lasting = false);
  void finish();
  int unitSize() const { return unit_ ? unit_ : 188; }
  int64_t bytesRead() const { return bytesRead_; }

 private:
  size_t process(const uint8_t *data, size_t size, bool last, bool lasting);
  // Offset of the first sync byte that starts a run of sync bytes one unit apart (sets unit_), or npos;
  // needMore when the data ends before the run can be judged.
  size_t findSync(const uint8_t *data, size_t size, bool last, bool &needMore);

  Sink sink_;
  std::vector<uint8_t> carry_;
  int unit_ = 0;  // 0 until the first sync
  bool inSync_ = false;
  bool everSynced_ = false;
  int badInRow_ = 0;
  int64_t packetNumber_ = 0;
  int64_t bytesRead_ = 0;
};

}  // namespace tscheck
