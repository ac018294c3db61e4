// The video stream: creation from its record, and the producer that packs the elementary stream into
// PES and transport packets while modelling the decoder's input buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/es_streams.h"
#include "core/stream_ops.h"
#include "messages/messages.h"
#include "scheduler/pes_header.h"
#include "video_cut.h"
#include "video_scanner.h"
#include "video_state.h"

namespace plex {
namespace video {
namespace {

constexpr double kOneSecond = 27000000.0;
constexpr double kHoldBackMargin = 2700000.0;  // 0.1 s
constexpr double kStartFromBufferLimit = 26000000.0;
constexpr int kVbvMismatchHolds = 10;
constexpr uint8_t kRandomAccessFlag = 0x40;
constexpr uint8_t kSplicingPointFlag = 0x04;

// The one-second look-ahead of the hold check runs on every packet; its operands are converted once.
const ClockTime kOneSecondClock = clockFromTicks(kOneSecond);

// The pending unit's PTS stays the same for the many packets that carry it.
struct PtsClockCache {
  // The -1 start value matches no ordinary time, so the first call converts; later calls convert
  // only when the PTS changes.
  double ticks = -1.0;
  ClockTime clock;
  const ClockTime &of(double t) {
    if (t != ticks) {
      ticks = t;
      clock = clockFromTicks(t);
    }
    return clock;
  }
};

// Asks the host until the ring is full or a call adds nothing, and returns the bytes added. What is
// parsed ahead (timestamps, PES headers, the first pictures' times) depends on what is buffered, so a
// host that hands its input over in small pieces must leave the ring as full as one that fills all
// the room at once; only a call that adds nothing ends the input.
int32_t fillRing(RingStorage &storage) {
  InputRing &r = storage.ring;
  const int32_t before = ringBuffered(r);
  int32_t buffered = before;
  while (!r.stop && buffered < r.size - 1) {
    ringRefill(storage);
    const int32_t now = ringBuffered(r);
    if (now == buffered) break;
    buffered = now;
  }
  return buffered - before;
}

class VideoProducer final : public StreamProducer {
 public:
  VideoState st;
  PtsClockCache pendingPts;
  void produce(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx) override;

 private:
  // The packet after its header and adaptation field (`pos` bytes) when a unit starts in it, a PES
  // header was pushed ahead of its unit, or the input ends in it.
  void produceUnitStart(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx, int pos, int64_t tail);
  // What every sent packet ends with: refill, parse what came in, note the end, the next slot.
  [[gnu::always_inline]] inline void finishPacket(MuxStream &s, const ClockTime &now, MuxContext &ctx);
  void removeDecodedPictures(const ClockTime &now);
  bool holdSlot(const ClockTime &now, int pos);
  void refill();
  void sendSplicePacket(MuxStream &s, uint8_t *packet);
  void blank(MuxStream &s, uint8_t *packet, int esStart, int firstStart, int lastStart, uint8_t lastType);
};

// A picture's bytes leave the modelled buffer in one step once its DTS is reached. A negative
// fullness means that more was removed than delivered, which is reported while further pictures
// are queued.
void VideoProducer::removeDecodedPictures(const ClockTime &now) {
  bool removed = false;
  while (!st.decode.empty() && clockLessEqual(st.decode.front().dts, now)) {
    st.fullness -= st.decode.front().size;
    st.decode.popFront();
    removed = true;
  }
  if (removed && !st.decode.empty() && st.fullness < 0) warning(st.ctx, 0, st.pid, -st.fullness);
}

// Returns true when this slot must carry no elementary stream data. `pos` is the number of packet
// bytes already used.
bool VideoProducer::holdSlot(const ClockTime &now, int pos) {
  // Fullness must stay below inBufSiz even after a whole payload. With inBufSiz 1000 and 184
  // payload bytes free, a fullness of 815 may send (999) and 816 must wait.
  if (st.fullness + (kTsPacketSize - pos) >= st.inBufSiz) return true;
  if (!st.units.empty() &&
      clockCompare(pendingPts.of(st.units.front().pts), clockAdd(now, kOneSecondClock)) > 0)
    return true;
  if (st.decode.count >= kDecodeQueueHold) return true;
  if (st.checkVbvDelay && !st.units.empty()) {
    const AccessUnitEntry &u = st.units.front();
    // The delay is tested only when the next unit starts within this packet, as it describes the
    // moment its first bytes are sent.
    if (static_cast<int64_t>(u.start - st.readOffset) < kTsPacketSize - 4) {
      // vbvDelay counts 90 kHz ticks, hence the factor 300. Sent now, a picture with delay 9000
      // would be decoded 2700000 ticks (0.1 s) from now; if its DTS is later than that, it is
      // being sent too early.
      ClockTime arrival = clockAdd(now, clockFromTicks(u.vbvDelay * 300.0 + st.vbvShiftTicks));
      if (clockLess(arrival, clockFromTicks(u.dts))) {
        // Ten mismatches in a row hold the slot. After that data flows with a warning each time,
        // until a picture that is not early resets the count, so a stream with wrong delays cannot
        // stall for good.
        if (st.vbvMismatches++ < kVbvMismatchHolds) return true;
        warning(st.ctx, 26, st.pid);
      } else {
        st.vbvMismatches = 0;
      }
    }
  }
  return false;
}

void VideoProducer::refill() {
  InputRing &r = st.ring();
  // After a cut, write marks the end of the output, and new input would land behind it.
  if (r.stop) return;
  // Taken before filling, because a ring that is already full also adds nothing.
  const bool hadRoom = ringBuffered(r) < r.size - 1;
  // Nothing added to a ring with room means the input has ended.
  if (fillRing(st.ringStorage) == 0 && hadRoom) st.inputEnded = true;
}

// Sends a packet with a single payload byte that does not come from the ring, so the read position
// stays and the unit begins in a later packet.
void VideoProducer::sendSplicePacket(MuxStream &s, uint8_t *packet) {
  // An adaptation field of length 0 has no flags byte to keep.
  uint8_t flags = hasAdaptationField(packet) && packet[4] > 0 ? packet[5] : 0;
  packet[3] |= 0x30;
  // Length 182 fills bytes 5 to 186 and leaves byte 187 as the payload.
  packet[4] = 182;
  packet[5] = static_cast<uint8_t>(flags | kSplicingPointFlag);
  // A PCR takes the six bytes after the flags, so the countdown goes to byte 12 instead of 6.
  int q = (flags & 0x10) ? 12 : 6;
  packet[q++] = 0;  // splice_countdown
  std::memset(packet + q, 0xFF, static_cast<size_t>(kTsPacketSize - 1 - q));
  packet[kTsPacketSize - 1] = 0x00;
  (void)s;
}

// I-picture blanking: the bytes of I pictures are sent as zeros, and packets wholly inside one are
// not sent (or carry only their PCR).
void VideoProducer::blank(MuxStream &s, uint8_t *packet, int esStart, int firstStart, int lastStart,
                          uint8_t lastType) {
  if (firstStart < 0) {
    if (!st.blanking) return;
    if (packet[1] & 0x40) {
      // The PES header of the next unit, whose first byte follows in a later packet: the packet must
      // go out, with the blanked picture's bytes zeroed.
      std::memset(packet + esStart, 0, static_cast<size_t>(kTsPacketSize - esStart));
      return;
    }
    // The packet loses its payload, and packets without payload must not advance the continuity
    // counter.
    restoreContinuity(s, packet);
    if (s.pcrInPacket) {
      makeAdaptationOnly(packet);
    } else {
      copyNullPacket(packet);
    }
    return;
  }
  // Only the bytes before the first new unit still belong to the blanked picture.
  if (st.blanking) {
    std::memset(packet + esStart, 0, static_cast<size_t>(firstStart));
    st.blanking = false;
  }
  if (lastType == kPictureI) {
    std::memset(packet + esStart + lastStart, 0, static_cast<size_t>(kTsPacketSize - esStart - lastStart));
    st.blanking = true;
  }
}

void VideoProducer::produce(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx) {
  if (s.terminated && !st.cut.pendingChecked && cutPendingPictures(st)) finishParsedInput(st);
  removeDecodedPictures(now);

  int pos = writePacketHeader(s, packet, false);
  pos += insertPcr(s, now, packet, true);
  pos += insertDiscontinuity(s, packet);

  if (holdSlot(now, pos)) {
    restoreContinuity(s, packet);
    if (hasAdaptationField(packet)) {
      makeAdaptationOnly(packet);
    } else {
      copyNullPacket(packet);
    }
    advanceStream(s);
    return;
  }

  const int64_t tail =
      st.units.empty() ? INT64_MAX : static_cast<int64_t>(st.units.front().start - st.readOffset);
  // Most packets carry only bytes of the unit under way: none starts in them, no PES header was
  // pushed ahead, and the input goes on past them.
  const int payload = kTsPacketSize - pos;
  if (!st.pesHeaderWritten && tail >= payload && payload < ringBuffered(st.ring())) {
    st.fullness += payload;
    if (payload == kTsPacketSize - 4) {
      ringTakeFixed<kTsPacketSize - 4>(st.ring(), packet + 4);
    } else {
      ringTake(st.ring(), packet + pos, payload);
    }
    st.readOffset += static_cast<StreamOffset>(payload);
    finishPacket(s, now, ctx);
    if (st.iPictureBlanking) blank(s, packet, pos, -1, -1, 0);
    return;
  }
  produceUnitStart(s, now, packet, ctx, pos, tail);
}

inline void VideoProducer::finishPacket(MuxStream &s, const ClockTime &now, MuxContext &ctx) {
  if (ctx.readThreshold == 0 || st.units.count <= ctx.readThreshold) refill();
  if (hasUnscannedBytes(st)) parseAhead(st, &now);
  if (st.inputEnded || st.cut.done) finishParsedInput(st);
  advanceStream(s);
}

void VideoProducer::produceUnitStart(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx, int pos,
                                     int64_t tail) {
  InputRing &r = st.ring();
  const int64_t noUnit = INT64_MAX;
  bool zeroByte = false;
  bool pushedStart = false;  // a PES header went out for a unit whose first byte follows in the next packet
  StreamOffset pesUnitStart = 0;
  int firstStart = -1;  // offsets in the payload of the first and last units starting in this packet
  int lastStart = -1;
  uint8_t lastType = 0;  // type of the last one

  if (!st.pesHeaderWritten && !(tail != noUnit && st.units.front().pesStarted)) {
    if (s.dataAlignment && tail > 0 && tail < kTsPacketSize - pos) {
      if (ctx.zeroByteStuffing && tail == kTsPacketSize - 5 && pos == 4) {
        zeroByte = true;
      } else {
        pos = stuffPacket(packet, pos, static_cast<int>(kTsPacketSize - pos - tail));
      }
    }
    if (!zeroByte && tail < kTsPacketSize - pos) {
      AccessUnitEntry &u = st.units.front();
      if (s.pcrOnPesStart && s.carriesPcr) pos += forcePcr(s, now, packet);
      if (st.pcrAtGop && u.hasGop) pos += forcePcr(s, now, packet);
      const bool splice =
          (s.spliceMode == 1 && u.type == kPictureI) || (s.spliceMode == 2 && st.previousType == kPictureI);
      if (splice && s.dataAlignment && !u.spliced) {
        u.spliced = true;
        st.previousType = u.type;
        sendSplicePacket(s, packet);
        advanceStream(s);
        return;
      }
      st.previousType = u.type;
      const bool dtsWanted = !u.lowDelay && u.type != kPictureB;
      if (dtsWanted && u.pts == u.dts && st.units.count == 1) u.pts = st.nextDts;
      if (--s.unitCountdown <= 0) {
        s.unitCountdown = s.unitsPerPes;
        bool header = true;
        PesTimestamps ts = PesTimestamps::kNone;
        if (--s.pesCountdown <= 0) {
          s.pesCountdown = s.pesPerTimestamp;
          if (dtsWanted && u.pts == u.dts) {
            header = false;  // its presentation time is not known yet
          } else {
            ts = dtsWanted ? PesTimestamps::kPtsDts : PesTimestamps::kPts;
            if (s.dataAlignment && s.randomAccess && u.type == kPictureI && u.hasSequence) {
              if (!hasAdaptationField(packet)) {
                packet[3] |= 0x20;
                packet[4] = 1;
                packet[5] = kRandomAccessFlag;
                pos += 2;
              } else {
                packet[5] |= kRandomAccessFlag;
              }
            }
          }
        }
        if (header) {
          pos += writePesHeader(s, packet + pos, ts, u.pts, u.dts);
          packet[1] |= 0x40;
        }
      }
      u.pesStarted = true;
      pesUnitStart = u.start;
      pushedStart = true;
      lastType = u.type;
      st.units.popFront();
    }
  }

  const bool pushedBefore = st.pesHeaderWritten;
  st.pesHeaderWritten = false;
  int payload = kTsPacketSize - pos - (zeroByte ? 1 : 0);
  const int32_t buffered = ringBuffered(r);
  if (payload >= buffered) {
    pos = stuffPacket(packet, pos, payload - buffered);
    if (s.terminated && !r.stop) warning(st.ctx, 14, st.pid, st.pid);
    s.finished = true;
    s.exhausted = true;
    payload = buffered;
    if (!(packet[3] & 0x10)) restoreContinuity(s, packet);
  }
  if (pushedBefore && static_cast<int64_t>(st.pushedStart - st.readOffset) < payload) {
    firstStart = lastStart = static_cast<int>(st.pushedStart - st.readOffset);
    lastType = st.pushedType;
  }
  if (pushedStart) {
    auto at = static_cast<int64_t>(pesUnitStart - st.readOffset);
    if (at < payload) {
      firstStart = lastStart = static_cast<int>(at);
    } else {
      st.pesHeaderWritten = true;
      st.pushedStart = pesUnitStart;
      st.pushedType = lastType;
    }
  }
  while (!st.units.empty() && static_cast<int64_t>(st.units.front().start - st.readOffset) < payload) {
    const AccessUnitEntry &u = st.units.front();
    --s.unitCountdown;
    lastStart = static_cast<int>(u.start - st.readOffset);
    if (firstStart < 0) firstStart = lastStart;
    lastType = u.type;
    st.units.popFront();
  }

  const int esStart = pos;
  st.fullness += payload;
  ringTake(r, packet + pos, payload);
  st.readOffset += static_cast<StreamOffset>(payload);
  if (zeroByte) packet[kTsPacketSize - 1] = 0x00;

  finishPacket(s, now, ctx);
  if (st.iPictureBlanking) blank(s, packet, esStart, firstStart, lastStart, lastType);
}

// ---- Creation ----

// Truncated and held within the 32-bit range; a value that is not a number gives 0.
int32_t saturatedInt32(double v) {
  if (std::isnan(v)) return 0;
  // Clamping comes before the cast, since converting an out-of-range double to an integer is
  // undefined.
  return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

// Returns the first DTS in 27 MHz ticks, relative to the multiplex start. The record's offsets and
// delays are in 90 kHz units, hence the factor 300.
double firstDecodingTime(const MuxContext &ctx, const VideoStreamRecord &rec, const EsCreateArgs &args,
                         const Acquisition &a, const VideoState &st, double rate) {
  double first;
  if (args.indexInProgram == 0) {
    if (rec.StartFromBuffer) {
      // Time to fill the whole input buffer: 200000 bytes at 4000000 bit/s take 0.4 s, or 10800000
      // ticks.
      first = std::min(st.inBufSiz * 8.0 * kTicksPerSecond / rate, kStartFromBufferLimit);
    } else {
      first = (static_cast<double>(a.firstVbvDelay) + rec.StartOffset) * 300.0;
    }
  } else {
    if (rec.UseOwnVbvDelay) {
      first = (static_cast<double>(a.firstVbvDelay) + rec.StartOffset) * 300.0;
    } else {
      first = rec.StartOffset * 300.0 + (args.alignmentOffset ? *args.alignmentOffset : ctx.alignmentOffset);
    }
    // The alignment offset is a presentation time. With reordering, the earliest picture is shown
    // one period after the first DTS, so the DTS moves back by that period.
    if (!a.seq.lowDelay && a.firstType != kPictureB) first -= a.seq.framePeriod;
  }
  return first + (static_cast<double>(ctx.transportDelay) + rec.StreamDelay) * 300.0;
}

}  // namespace
}  // namespace video

std::unique_ptr<MuxStream> createVideoStream(MuxContext &ctx, VideoStreamRecord &rec,
                                             const EsCreateArgs &args) {
  using namespace video;
  std::unique_ptr<MuxStream> s;
  std::unique_ptr<VideoProducer> producer;
  try {
    s = std::make_unique<MuxStream>();
    producer = std::make_unique<VideoProducer>();
  } catch (const std::bad_alloc &) {
    fatal(nullptr, 35, kNoPid);
  }
  VideoState &st = producer->st;
  s->kind = kKindVideo;
  takeEsStreamFlags(*s, rec.StreamFlags);
  st.pcrAtGop = (rec.StreamFlags & SF_PCR_AT_GOP) != 0;
  st.iPictureBlanking = (rec.StreamFlags & SF_I_PICTURE_BLANKING) != 0;
  st.checkVbvDelay = (rec.StreamFlags & SF_CHECK_VBV_DELAY) != 0;
  // At least 1, because both values divide in the rate formula below.
  s->unitsPerPes = std::max(1, rec.UnitsPerPES);
  s->pesPerTimestamp = std::max(1, rec.PESPerTimestamp);
  s->unitCountdown = 1;  // the first unit opens a timestamped PES
  s->pesCountdown = 1;
  s->streamId = rec.StreamId ? rec.StreamId : 0xE0;
  s->esBuffer = makeSmoothingBuffer(ctx, rec.SmoothingRate, rec.SmoothingSize, -1);
  st.ctx = &ctx;
  st.stream = s.get();
  st.pid = s->pid;

  ringCreate(st.ringStorage, kVideoRingSize, rec.InputHandle);
  // acquireVideo() scans only what is buffered, so the ring must be filled first.
  fillRing(st.ringStorage);
  Acquisition a = acquireVideo(st);
  st.seq = a.seq;

  if (ctx.framePeriod == 0) {
    ctx.framePeriod = a.seq.framePeriod;
    ctx.frameRate = a.seq.frameRate;
  }
  if (a.seq.profile != 0 && a.seq.level != 0 && !(a.seq.profile == 4 && a.seq.level == 8)) {
    int32_t grown = ringSizeForProfileLevel(a.seq.profile, a.seq.level);
    // For profile 4 at level 4 the size is 1222656 * 9 / 8 = 1375488 bytes. The larger ring is
    // filled again before parsing, since the first timestamps depend on how much is buffered.
    if (grown > st.ring().size) {
      if (!ringGrow(st.ringStorage, grown)) fatal(nullptr, 35, 0);
      fillRing(st.ringStorage);
    }
  }
  // The default is the VBV size in bytes less one payload and a rate-based part: size 112 at
  // 4000000 bit/s gives 229376 - 184 - 2000 = 227192.
  st.inBufSiz = rec.InBufSiz ? rec.InBufSiz
                             : saturatedInt32(a.seq.vbvBufferSize() * 2048.0 - 184.0 - rec.Rate * 0.0005);
  if (rec.Rate == 0) rec.Rate = a.seq.bitRate() * 400.0;
  const double esRate = rec.Rate;

  const double f = a.seq.frameRate;
  const double u = s->unitsPerPes, t = s->pesPerTimestamp;
  // Adds 10 bytes per timestamped PES and 9 per PES, then the packet headers. At 25 frames/s, one
  // unit per PES, each timestamped, 4000000 bit/s becomes about 4090839.
  double rate = (f * 80.0 / (u * t) + f * 72.0 / u + esRate) * 188.0 / 184.0;
  // Alignment can cost up to a packet of 1504 bits per PES.
  if (s->dataAlignment) rate += f * 1504.0 / u;
  s->rate = rate;
  initStreamTiming(*s, ctx, ctx.transportDelay);

  double first = firstDecodingTime(ctx, rec, args, a, st, esRate);
  if (args.terminated) {
    const double rounded = roundTerminatedStart(ctx, first);
    // holdSlot() adds this shift to each vbv delay, so rounding the start does not look like a
    // mismatch.
    st.vbvShiftTicks = rounded - first;
    first = rounded;
  }
  // Sending starts one buffer-fill time plus 0.1 s before the first DTS. For a first DTS at 1.5 s
  // and a fill time of 0.4 s, the stream waits 1.0 s.
  const double holdBack = first - (st.inBufSiz * 8.0 * kTicksPerSecond / esRate + kHoldBackMargin);
  if (holdBack > 0) {
    s->holdUntilStart = true;
    s->startTime = clockFromTicks(ctx.startTimeTicks + holdBack);
  }
  // The first picture registered by parseAhead() takes this as its DTS, so it must be set before
  // that call.
  st.nextDts = first + ctx.startTimeTicks;
  st.unitStart = st.readOffset;
  parseAhead(st, nullptr);

  if (rec.StreamType == 0) rec.StreamType = a.seq.mpeg1 ? 1 : 2;
  if (args.indexInProgram == 0) {
    double earliest = 0;
    // Reordering can show a later picture first, so the smallest PTS of the first three counts.
    for (int i = 0; i < std::min(3, st.units.count); ++i)
      earliest = i == 0 ? st.units.at(0).pts : std::min(earliest, st.units.at(i).pts);
    // The delays are taken out because firstDecodingTime() adds each following stream's own delays
    // to this offset.
    double x = earliest - ctx.startTimeTicks - rec.StreamDelay * 300.0 - ctx.transportDelay * 300.0;
    if (args.alignmentOffset) *args.alignmentOffset = x;
  }
  s->producer = std::move(producer);
  return s;
}

}  // namespace plex
