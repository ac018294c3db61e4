// The running multiplex: context, packet sources (streams) and smoothing buffers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "plexcore.h"
#include "scheduler/clock_time.h"

namespace plex {

constexpr int kTsPacketSize = 188;
constexpr int kMaxPacketSize = 512;
constexpr double kPacketBitsTicks = 40608000000.0;  // 1504 bits x 27 MHz
constexpr double kTicksPerSecond = 27000000.0;

enum StreamKind : uint8_t { kKindPsi = 0, kKindVideo = 2, kKindAudio = 3, kKindData = 4 };

// Leaky-bucket model of a transport smoothing buffer.
struct SmoothingBuffer {
  ClockTime lastUpdate;
  int32_t fullness = 0;
  int32_t size = 0;
  int32_t leakRate = 0;
  int32_t tag = -1;  // program number, or -1 for a stream's own buffer
};

struct MuxStream;
struct MuxContext;

// Fills one 188-byte packet for its stream, or copies the null packet to say "nothing to send now".
class StreamProducer {
 public:
  virtual ~StreamProducer() = default;
  virtual void produce(MuxStream &stream, const ClockTime &now, uint8_t *packet, MuxContext &ctx) = 0;
};

struct MuxStream {
  // What the stream selection reads of every stream on every packet, together in the first bytes.
  ClockTime ready, deadline;
  bool finished = false;
  bool exhausted = false;
  bool sendWhenReady = false;
  bool isPsi = false;
  double rate = 0;  // bit/s including transport overhead
  int32_t unitsPerPes = 1, unitCountdown = 1;
  int32_t pesPerTimestamp = 1, pesCountdown = 1;
  uint8_t streamId = 0;
  uint8_t kind = kKindPsi;
  uint16_t pid = 0;
  bool discontinuityPending = false;
  bool psiSpacing = false;
  bool pcrInPacket = false;
  bool carriesPcr = false;
  bool pcrDiscontinuity = false;
  bool transportPriority = false;
  bool pcrOnPesStart = false;
  uint8_t continuityCounter = 15;  // last counter used; the first packet then gets 0
  bool pesPriority = false, dataAlignment = false, copyright = false, originalOrCopy = false;
  bool holdUntilStart = false;
  bool smoothed = false;  // esBuffer or programBuffer, set when the loop starts
  ClockTime startTime;
  bool randomAccess = false;
  uint8_t spliceMode = 0;
  bool terminated = false;
  bool pcrCorrectionOn = false;
  double pcrCorrection = 0;
  SmoothingBuffer *esBuffer = nullptr;
  SmoothingBuffer *programBuffer = nullptr;
  int32_t pcrIntervalMs = 0;
  ClockTime nextPcr, pcrPeriod;
  // A PSI or data stream carrying its program's PCR sends PCR-only packets between its own: while
  // pcrSlotPending, ready and deadline show the next PCR time and ownReady/ownDeadline keep its own.
  bool pcrSlots = false;
  bool pcrSlotPending = false;
  ClockTime ownReady, ownDeadline;
  ClockTime packetInterval, psiSpacingInterval;
  std::unique_ptr<StreamProducer> producer;
  int32_t programIndex = -1;  // position of the owning program (0 = first), -1 transport level
};

struct MuxContext {
  // Copies of the configuration.
  void *writeHandle = nullptr, *errorHandle = nullptr, *warningHandle = nullptr, *progressHandle = nullptr;
  int32_t packetSize = kTsPacketSize;
  int32_t outBufPackets = 0;
  std::vector<uint8_t> outBlock;
  int32_t blockCount = 0;
  int32_t blockKind = 3;
  int32_t readThreshold = 0;
  int32_t zeroByteStuffing = 0;
  int32_t passesPerCall = 0;
  double startTimeTicks = 0;
  double transportRate = 0;
  bool terminate = false;
  int32_t prerollFrames = 0;
  MuxDuration duration{};
  int32_t transportDelay = 0;
  int32_t nullPacketBanner = 0;

  // Streams in list order, and the smoothing buffers they point to.
  std::vector<std::unique_ptr<MuxStream>> streams;
  std::vector<std::unique_ptr<SmoothingBuffer>> buffers;

  // The loop.
  ClockTime packetTime, now;
  // 64 bits: a day at a high rate passes 2^31 packets.
  int64_t packetsWritten = 0;
  int64_t packetLimit = 0;
  int64_t nextProgress = 0;  // the next multiple of 5000 packets, where the host hears the count
  int64_t nextCountCheck = 0;  // the lower of nextProgress and packetLimit (when there is one)
  bool started = false;
  int32_t passesThisCall = 0;
  alignas(8) uint8_t packet[kMaxPacketSize] = {};
  uint32_t bannerText = 0, bannerChar = 0;
  int bannerBit = 7;

  // Frame period of the first video or audio stream created (0 = none yet).
  double framePeriod = 0;
  double frameRate = 0;
  // Program alignment offset (ticks) left by the last program's first video.
  double alignmentOffset = 0;

  // Terminated mode.
  MuxStream *terminatedStream = nullptr;
  double endTime = 0;  // ticks, for the cut tests

  int32_t warningCount = 0;
  int32_t fatalCount = 0;
};

}  // namespace plex
