// Private state of a video stream: the input ring, the start-code scanner, the sequence and picture
// values, the access units parsed ahead of packetisation and the decoder buffer model.
#pragma once
#include <cstdint>

#include "scheduler/clock_time.h"
#include "core/input_ring.h"

namespace plex {
struct MuxContext;
struct MuxStream;
}  // namespace plex

namespace plex::video {

constexpr int32_t kVideoRingSize = 250000;
constexpr int kMaxPendingUnits = 64;   // access units parsed ahead of packetisation
constexpr int kParseAheadUnits = 63;   // parsing pauses with this many pending
constexpr int kDecodeQueueSize = 130;  // pictures waiting for their decoding time
constexpr int kDecodeQueueFatal = 129;
constexpr int kDecodeQueueHold = 128;

enum PictureType : uint8_t { kPictureI = 1, kPictureP = 2, kPictureB = 3 };
enum PictureStructure : uint8_t { kTopField = 1, kBottomField = 2, kFramePicture = 3 };

// Stream offsets count every byte the host ever supplied, so that positions survive the ring's
// wrapping, its growth and the host's reset of an empty ring.
using StreamOffset = uint64_t;

struct AccessUnitEntry {
  StreamOffset start = 0;   // first byte of the start-code prefix of the unit's first header
  double pts = 0, dts = 0;  // 27 MHz ticks
  uint16_t vbvDelay = 0;
  int32_t size = 0;  // 0 until the next unit starts
  uint8_t type = 0;
  bool lowDelay = false;
  bool pesStarted = false;
  bool hasGop = false;
  bool hasSequence = false;
  bool spliced = false;
  // I and P pictures: their top_field_first / repeat_first_field byte, for the cut.
  bool hasFlagsByte = false;
  bool topFieldFirst = false, repeatFirstField = false;
  bool framePicture = true;  // picture_structure of that extension
  StreamOffset flagsByte = 0;
};

struct DecodeEntry {
  ClockTime dts;
  int32_t size = 0;
};

// Fixed-capacity first-in first-out table; no allocation after construction.
template <class T, int N>
struct FixedQueue {
  T items[N];
  int head = 0;
  int count = 0;
  static constexpr int capacity() { return N; }
  bool empty() const { return count == 0; }
  T &at(int i) { return items[(head + i) % N]; }
  const T &at(int i) const { return items[(head + i) % N]; }
  T &front() { return items[head]; }
  T &back() { return at(count - 1); }
  void push(const T &v) {
    items[(head + count) % N] = v;
    ++count;
  }
  void popFront() {
    head = (head + 1) % N;
    --count;
  }
  void popBack() { --count; }
};

struct SequenceValues {
  int frameRateCode = 0;
  double framePeriod = 0;  // ticks
  double frameRate = 0;
  uint32_t bitRateLow = 0;  // 18 bits from the sequence header
  uint32_t bitRateExt = 0;  // 12 bits from the sequence extension
  uint32_t vbvLow = 0;      // 10 bits from the sequence header
  uint32_t vbvExt = 0;      // 8 bits from the sequence extension
  int32_t vbvBytes = 0;
  int profile = 0, level = 0;
  bool escape = false;
  bool progressiveSequence = false;
  bool lowDelay = false;
  bool mpeg1 = false;
  uint32_t bitRate() const { return bitRateExt << 18 | bitRateLow; }  // units of 400 bit/s
  uint32_t vbvBufferSize() const { return vbvExt << 10 | vbvLow; }    // units of 2048 bytes
};

struct PictureValues {
  uint8_t type = 0;
  uint16_t vbvDelay = 0;
  uint8_t structure = kFramePicture;
  bool topFieldFirst = false;
  bool repeatFirstField = false;
  bool progressiveFrame = false;
};

struct AnchorFlags {
  bool repeatFirstField = false;
  bool topFieldFirst = false;
  bool framePicture = true;
};

// Byte-wise start-code scanner: prefix matching, then the bytes of a followed header.
struct ScanState {
  uint8_t count = 0;  // 0 searching for the prefix, 3 at the value, 4 and up inside a followed header
  uint8_t code = 0;   // value of the header being followed
  uint8_t zeros = 0;  // zero bytes (at most 2) that end the bytes searched so far
  uint8_t extensionId = 0;
  uint8_t bytes[8] = {};  // the followed header's bytes after the value
};

// End-of-stream cut of a terminated stream.
struct CutState {
  bool haveCandidate = false;
  StreamOffset candidate = 0;  // where the output would end
  bool haveAnchorExtension = false;
  StreamOffset anchorExtension = 0;  // byte with top_field_first / repeat_first_field of the last anchor
  bool anchorTopFieldFirst = false, anchorRepeatFirstField = false;
  bool anchorFramePicture = true;  // field pictures keep both flags 0 and are never edited
  bool done = false;
  bool pendingChecked = false;  // the pictures parsed before the end time was known have been tested
};

struct VideoState {
  MuxContext *ctx = nullptr;
  MuxStream *stream = nullptr;
  int pid = 0;
  bool pcrAtGop = false, iPictureBlanking = false, checkVbvDelay = false;
  RingStorage ringStorage;
  StreamOffset readOffset = 0;  // stream offset of ring.read
  StreamOffset scanOffset = 0;  // stream offset of ring.scan
  bool inputEnded = false;      // a refill added nothing to a ring with room
  bool endHandled = false;

  ScanState scan;
  SequenceValues seq;
  PictureValues pic;
  AnchorFlags anchor;
  bool secondFieldNext = false;  // the last field picture was a first field
  bool sequenceSeen = false, gopSeen = false;

  // The unit being parsed.
  bool unitPending = true;  // a unit has started whose picture is not registered yet
  StreamOffset unitStart = 0;
  // Position and flags of the top_field_first / repeat_first_field byte of the last I or P picture.
  bool haveAnchorExtension = false;
  StreamOffset anchorExtension = 0;
  bool anchorExtTff = false, anchorExtRff = false;
  bool anchorExtFrame = true;

  FixedQueue<AccessUnitEntry, kMaxPendingUnits> units;
  FixedQueue<DecodeEntry, kDecodeQueueSize> decode;
  double nextDts = 0;
  int32_t fullness = 0;
  int32_t inBufSiz = 0;
  int32_t vbvMismatches = 0;
  // Ticks by which the terminated stream's start was rounded up to whole frame periods: every DTS is
  // that much later than the vbv_delay values imply.
  double vbvShiftTicks = 0;
  uint8_t previousType = 0;
  bool pesHeaderWritten = false;
  StreamOffset pushedStart = 0;  // that unit's first byte, and its type
  uint8_t pushedType = 0;
  bool blanking = false;
  CutState cut;

  InputRing &ring() { return ringStorage.ring; }
  const InputRing &ring() const { return ringStorage.ring; }
  uint8_t *pointerAt(StreamOffset offset) {
    return ringAdvance(ring(), ring().read, static_cast<int32_t>(offset - readOffset));
  }
};

}  // namespace plex::video
