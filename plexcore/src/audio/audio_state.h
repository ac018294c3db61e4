// Private state of an audio stream: the input ring, the frame scanner, the frame table, the decoder
// removal queue and the buffer model. Acquisition and parse-ahead live in audio_parse.cpp, creation
// and the packet producer in audio_producer.cpp.
#pragma once
#include <cstdint>

#include "audio/audio_frames.h"
#include "scheduler/clock_time.h"
#include "core/input_ring.h"
#include "core/mux_types.h"

namespace plex::audio {

constexpr int32_t kAudioRingBytes = 60000;
constexpr int kFrameTableSize = 64;
constexpr int kRemovalQueueSize = 130;
constexpr int kParseAheadFrames = 63;
constexpr int kParseAheadRemovals = 128;

// A fixed-capacity first-in first-out queue; the callers check the capacity before pushing.
template <class T, int N>
struct FixedQueue {
  T items[N];
  int head = 0;
  int count = 0;

  bool empty() const { return count == 0; }
  T &front() { return items[head]; }
  const T &front() const { return items[head]; }
  T &at(int i) { return items[(head + i) % N]; }
  void push(const T &v) { items[(head + count++) % N] = v; }
  void pop() {
    head = (head + 1) % N;
    --count;
  }
  void clear() { head = count = 0; }
};

struct AudioFrameEntry {
  double pts = 0;  // ticks
  uint8_t *start = nullptr;
  int32_t size = 0;
  int32_t bitRate = 0;
  bool changed = false;
};

struct RemovalEntry {
  ClockTime time;
  int32_t size = 0;
};

enum class ScanPhase : uint8_t { kSync, kHeader, kBody };

class AudioProducer : public StreamProducer {
 public:
  void produce(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx) override;

  // Acquisition and parsing (audio_parse.cpp).
  // Finds the format and the first frame to keep; leaves the scanner after that frame's header.
  void acquire(MuxContext &ctx, MuxStream &s, int32_t *skipFrames);
  // Scans the buffered bytes frame by frame; `running` enables the cut test of a terminated stream.
  void parseAhead(MuxContext &ctx, MuxStream &s, bool running);
  void registerFrame(MuxContext &ctx, MuxStream &s, uint8_t *start, const FrameHeader &h, bool changed);
  // First byte not yet accounted to a registered frame (a header being read is not).
  uint8_t *parsedEnd() const { return phase == ScanPhase::kHeader ? frameStart : ring.ring.scan; }

  // Producer helpers (audio_producer.cpp).
  void takeFrameOff(MuxStream &s);
  void recomputeRate(MuxStream &s, int32_t bitRate, int32_t frameSize);
  int32_t pesLength(const MuxStream &s, int32_t space);
  void restartAfterRetry(MuxContext &ctx, MuxStream &s, const ClockTime &now);
  // Bytes of the pending frames presented at or after the transport's last packet.
  int64_t bytesPresentedAfterTransportEnd(const MuxContext &ctx);
  // The cut test for the frames parsed at creation, before the end time was known.
  void cutFramesParsedAtCreation(MuxContext &ctx, MuxStream &s);
  bool creationFramesChecked = false;
  bool pcrRateChecked = false;

  RingStorage ring;
  AudioFormat format = AudioFormat::kUnknown;
  FrameHeader current;  // last header parsed, for the change warnings

  // Scanner: kSync expects the first sync byte at scan; kHeader has read headerIndex bytes of the
  // header that starts at frameStart; kBody has bodyLeft bytes of the registered frame to pass.
  ScanPhase phase = ScanPhase::kSync;
  int headerIndex = 0;
  uint8_t headerBytes[kAc3HeaderBytes] = {};
  uint8_t *frameStart = nullptr;
  int32_t bodyLeft = 0;

  double nextPts = 0;
  FixedQueue<AudioFrameEntry, kFrameTableSize> frames;
  FixedQueue<RemovalEntry, kRemovalQueueSize> removals;

  int32_t fullness = 0;
  int32_t bufferSize = 0;
  bool bufferSizeGiven = false;
  int32_t pesRemaining = 0;  // PES bytes still announced
  bool rateGiven = false;
  int32_t givenBitRate = 0;
  bool ac3BufferRule = false;
  double retryTicks = 0;
};

}  // namespace plex::audio
