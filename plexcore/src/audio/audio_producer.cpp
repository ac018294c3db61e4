// The audio stream: creation (first PTS, buffer size, hold-back, rate) and the packet producer with
// its decoder buffer model, exact PES lengths and retry mode.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_state.h"
#include "core/es_streams.h"
#include "messages/messages.h"
#include "scheduler/pes_header.h"
#include "core/stream_ops.h"

namespace plex::audio {

namespace {

constexpr double kOneSecondTicks = 27000000.0;
constexpr int32_t kAc3BufferExtra = 616;
constexpr int32_t kMaxAudioBuffer = 3584;
constexpr int32_t kMinAudioBuffer = 2848;
constexpr int32_t kLargeFrameSlack = 616;
constexpr int kPayloadBytes = 184;
constexpr int kPcrPayloadBytes = 176;

double wrapTicks(double t) {
  t = std::fmod(t, kWrapTicks);
  return t < 0 ? t + kWrapTicks : t;
}

// Sets random_access_indicator, adding an adaptation field (or its flags byte) when there is none.
// Nothing follows the adaptation field yet.
int markRandomAccess(uint8_t *packet, int pos) {
  if (!hasAdaptationField(packet)) {
    packet[3] |= 0x20;
    packet[4] = 1;
    packet[5] = 0x40;
    return pos + 2;
  }
  if (packet[4] == 0) {
    packet[4] = 1;
    packet[5] = 0x40;
    return pos + 1;
  }
  packet[5] |= 0x40;
  return pos;
}

// A frame that leaves less than 616 bytes of the usual buffer gets exactly that much room: three
// packets and its PES header. With less, a frame that must arrive within one frame period of the
// previous one's removal can miss its time by a packet slot or two, and a PCR carrier has no reserve
// for the stuffing that follows a PES whose length met one PCR more than foreseen.
int32_t defaultBufferSize(MuxContext &ctx, int pid, const FrameHeader &first) {
  int32_t b = 3400 - static_cast<int32_t>(std::trunc(first.bitRate * 0.0005));
  b = std::max(b, kMinAudioBuffer);
  if (first.size > b - kLargeFrameSlack) {
    if (first.size > kMaxAudioBuffer) fatal(&ctx, 60, pid);
    b = first.size + kLargeFrameSlack;
  }
  return b;
}

// Ticks from the stream's start to its first PTS: the time 24576 bits take, or for a frame too large
// for that, the time of the frame and two packets.
double firstPtsLead(const FrameHeader &first) {
  const double bits = std::max(24576.0, (first.size + 2.0 * kPayloadBytes) * 8.0);
  return bits * kOneSecondTicks / first.bitRate;
}

}  // namespace

namespace {

// The PCR carrier's share, 64000 / interval, counts the PCR's 8 bytes once per interval but not the
// packet overhead that comes with them; without it the stream falls behind by about 35 bit/s at 40 ms
// and, over a long enough run, delivers its frames late.
double pcrPayloadShortfall(const MuxStream &s) {
  if (!s.carriesPcr || s.pcrIntervalMs <= 0) return 0;
  return 64000.0 / s.pcrIntervalMs * (188.0 / 184.0 - 1.0);
}

}  // namespace

void AudioProducer::recomputeRate(MuxStream &s, int32_t bitRate, int32_t frameSize) {
  double rate = audioStreamRate(bitRate, frameSize, s.unitsPerPes, s.pesPerTimestamp, s.dataAlignment);
  if (s.carriesPcr && s.pcrIntervalMs > 0) rate += std::trunc(64000.0 / s.pcrIntervalMs);
  setStreamRate(s, rate + pcrPayloadShortfall(s));
}

void AudioProducer::takeFrameOff(MuxStream &s) {
  const AudioFrameEntry &f = frames.front();
  if (frames.count > 1 && f.changed && !rateGiven) {
    recomputeRate(s, f.bitRate, f.size);
    if (ac3BufferRule && format == AudioFormat::kAc3 && !bufferSizeGiven)
      bufferSize = f.size + kAc3BufferExtra;
  }
  frames.pop();
}

// ES bytes of the PES that starts in this packet (the next frame is already off the table).
int32_t AudioProducer::pesLength(const MuxStream &s, int32_t space) {
  const InputRing &r = ring.ring;
  if (frames.count < s.unitsPerPes) return ringBuffered(r);
  // Small frames: when every frame left starts in this packet, no later PES would hold the bytes after
  // them, so at the end of the input this one runs to the end of the data.
  if (r.scan == r.write && ringOffset(r, frames.at(frames.count - 1).start) < space) return ringBuffered(r);
  const int32_t toNextPes = ringOffset(r, frames.at(s.unitsPerPes - 1).start);
  if (s.dataAlignment) return toNextPes;
  if (toNextPes < space) return space;
  // Whole packets while the frames last; a packet that will carry a PCR has 8 bytes less room.
  int32_t length = space, left = toNextPes - space;
  ClockTime t = s.deadline, nextPcr = s.nextPcr;
  for (;;) {
    int32_t payload = kPayloadBytes;
    if (s.carriesPcr && !clockLess(t, nextPcr)) {
      payload = kPcrPayloadBytes;
      nextPcr = clockAdd(nextPcr, s.pcrPeriod);
      while (clockLess(ClockTime{}, s.pcrPeriod) && clockLessEqual(clockAdd(nextPcr, s.pcrPeriod), t))
        nextPcr = clockAdd(nextPcr, s.pcrPeriod);
    }
    if (left < payload) break;
    length += payload;
    left -= payload;
    t = clockAdd(t, s.packetInterval);
  }
  return length;
}

void AudioProducer::restartAfterRetry(MuxContext &ctx, MuxStream &s, const ClockTime &now) {
  fullness = 0;
  frames.clear();
  removals.clear();
  pesRemaining = 0;
  s.unitCountdown = 1;
  s.pesCountdown = 1;
  s.finished = false;
  phase = ScanPhase::kSync;
  acquire(ctx, s, nullptr);
  uint8_t *first = frameStart;
  nextPts = wrapTicks(clockToTicks(now) + firstPtsLead(current));
  registerFrame(ctx, s, first, current, false);
  ring.ring.read = first;
  parseAhead(ctx, s, true);
}

void AudioProducer::produce(MuxStream &s, const ClockTime &now, uint8_t *packet, MuxContext &ctx) {
  InputRing &r = ring.ring;
  if (retryTicks > 0 && ringBuffered(r) == 0) {
    ringRefill(ring);
    if (ringBuffered(r) == 0) {
      const ClockTime wait = clockFromTicks(retryTicks);
      s.ready = clockAdd(now, wait);
      s.deadline = clockAdd(s.ready, wait);
      s.pcrInPacket = false;
      copyNullPacket(packet);
      return;
    }
    s.deadline = clockAdd(s.ready, s.packetInterval);
    restartAfterRetry(ctx, s, now);
  }

  // Whether the stream carries the PCR is settled after its creation.
  if (!pcrRateChecked) {
    pcrRateChecked = true;
    if (pcrPayloadShortfall(s) > 0) setStreamRate(s, s.rate + pcrPayloadShortfall(s));
  }
  // A clip shorter than the parse-ahead ends among the frames parsed at creation.
  if (s.terminated && !creationFramesChecked) {
    creationFramesChecked = true;
    cutFramesParsedAtCreation(ctx, s);
  }

  while (!removals.empty() && clockLessEqual(removals.front().time, now)) {
    fullness -= removals.front().size;
    removals.pop();
    if (!removals.empty() && fullness < 0) warning(&ctx, 1, s.pid, -fullness);
  }
  // Parsing waits while the removal queue is full; frames removed above make room again.
  if (frames.empty() && r.scan != r.write) parseAhead(ctx, s, true);

  const uint8_t savedCc = s.continuityCounter;
  int pos = writePacketHeader(s, packet, false);
  pos += insertPcr(s, now, packet, false);
  pos += insertDiscontinuity(s, packet);

  // An empty buffer, or one nothing will be removed from, cannot be relieved by waiting.
  bool hold = !removals.empty() && fullness > 0 && fullness + (kTsPacketSize - pos) >= bufferSize;
  if (!hold && !frames.empty())
    hold = clockLess(clockAdd(now, clockFromTicks(kOneSecondTicks)), clockFromTicks(frames.front().pts));
  if (!hold && r.scan != r.write && ringOffset(r, parsedEnd()) == 0) hold = true;
  if (hold) {
    if (hasAdaptationField(packet)) {
      makeAdaptationOnly(packet);
      restoreContinuity(s, packet);
    } else {
      s.continuityCounter = savedCc;
      s.pcrInPacket = false;
      copyNullPacket(packet);
    }
    advanceStream(s);
    return;
  }

  bool pesHeader = false;
  int hdrAt = 0, hdrLen = 0;
  if (!frames.empty()) {
    const int32_t tail = ringOffset(r, frames.front().start);
    uint8_t beforeStuffing[kTsPacketSize];
    int posBeforeStuffing = -1;
    auto stuffToEnd = [&](int32_t keep) {
      if (posBeforeStuffing < 0) {
        posBeforeStuffing = pos;
        std::memcpy(beforeStuffing, packet, static_cast<size_t>(pos));
      }
      pos = stuffPacket(packet, pos, kTsPacketSize - pos - keep);
    };
    if (pesRemaining > 0 && pesRemaining < kTsPacketSize - pos) stuffToEnd(pesRemaining);
    if (pesRemaining <= 0 && tail >= kPayloadBytes) warning(&ctx, 2, s.pid, -pesRemaining);
    if (s.dataAlignment && tail > 0 && tail < kTsPacketSize - pos && s.unitCountdown <= 1) stuffToEnd(tail);
    if (tail < kTsPacketSize - pos || pesRemaining <= 0) {
      --s.unitCountdown;
      if (s.unitCountdown <= 0 || pesRemaining <= 0) {
        s.unitCountdown = s.unitsPerPes;
        PesTimestamps ts = PesTimestamps::kNone;
        if (--s.pesCountdown <= 0) {
          s.pesCountdown = s.pesPerTimestamp;
          ts = PesTimestamps::kPts;
        }
        const bool randomAccess = ts == PesTimestamps::kPts && s.dataAlignment && s.randomAccess;
        hdrLen = ts == PesTimestamps::kPts ? 14 : 9;
        // A header that no longer fits behind the stuffing replaces it: the previous PES is cut
        // short (warning 3 reports by how much) rather than the packet overrun.
        if (kTsPacketSize - pos < hdrLen + (randomAccess ? 2 : 0) + 1 && posBeforeStuffing >= 0) {
          std::memcpy(packet, beforeStuffing, static_cast<size_t>(posBeforeStuffing));
          pos = posBeforeStuffing;
        }
        if (randomAccess) pos = markRandomAccess(packet, pos);
        hdrAt = pos;
        writePesHeader(s, packet + pos, ts, frames.front().pts, 0);
        pos += hdrLen;
        packet[1] |= 0x40;
        pesHeader = true;
      }
      takeFrameOff(s);
    }
  }

  int32_t space = kTsPacketSize - pos;
  int32_t buffered = ringBuffered(r);
  // Before taking this for the end of the data, let a host that supplies small pieces catch up.
  if (space >= buffered && !r.stop) {
    for (int32_t before = -1; space >= buffered && buffered != before; buffered = ringBuffered(r)) {
      before = buffered;
      ringRefill(ring);
    }
    parseAhead(ctx, s, true);
    buffered = ringBuffered(r);
  }
  if (space >= buffered) {
    if (s.terminated && !r.stop) warning(&ctx, 14, s.pid, s.pid);
    s.finished = true;
    if (retryTicks <= 0) s.exhausted = true;
    if (buffered == 0) {
      s.continuityCounter = savedCc;
      s.pcrInPacket = false;
      copyNullPacket(packet);
      return;
    }
    const int n = space - buffered;
    pos = stuffPacket(packet, pos, n);
    if (pesHeader) hdrAt += n;
    space = buffered;
  } else if (r.scan != r.write) {
    // Parsing is waiting on its limits: send only bytes of frames already registered.
    const int32_t parsed = ringOffset(r, parsedEnd());
    if (parsed < space) {
      const int n = space - parsed;
      pos = stuffPacket(packet, pos, n);
      if (pesHeader) hdrAt += n;
      space = parsed;
    }
  }

  if (pesHeader) {
    if (pesRemaining != 0) warning(&ctx, 3, s.pid, pesRemaining);
    // The PES runs to the end of the buffered data only when the input has ended: a host that
    // supplies small pieces is asked until the next PES's first frame is known.
    auto nextPesUnknown = [&] {
      return frames.count < s.unitsPerPes || ringOffset(r, frames.at(frames.count - 1).start) < space;
    };
    for (int32_t before = -1; nextPesUnknown() && !r.stop && ringBuffered(r) != before;) {
      before = ringBuffered(r);
      ringRefill(ring);
      parseAhead(ctx, s, true);
    }
    const int32_t length = std::min(pesLength(s, space), 65535 - hdrLen + 6);
    const int32_t field = hdrLen + length - 6;
    packet[hdrAt + 4] = static_cast<uint8_t>(field >> 8);
    packet[hdrAt + 5] = static_cast<uint8_t>(field & 0xFF);
    pesRemaining = length;
  }

  while (!frames.empty() && ringOffset(r, frames.front().start) < space) {
    --s.unitCountdown;
    takeFrameOff(s);
  }

  pesRemaining -= space;
  fullness += space;
  ringTake(r, packet + pos, space);

  if (ctx.readThreshold == 0 || frames.count <= ctx.readThreshold) ringRefill(ring);
  parseAhead(ctx, s, true);
  advanceStream(s);
}

}  // namespace plex::audio

namespace plex {

std::unique_ptr<MuxStream> createAudioStream(MuxContext &ctx, AudioStreamRecord &rec,
                                             const EsCreateArgs &args) {
  using namespace audio;
  auto stream = std::make_unique<MuxStream>();
  MuxStream &s = *stream;
  auto producer = std::make_unique<AudioProducer>();
  AudioProducer &a = *producer;

  s.kind = kKindAudio;
  takeEsStreamFlags(s, rec.StreamFlags);
  s.spliceMode = 0;
  s.unitsPerPes = std::max(1, rec.UnitsPerPES);
  s.pesPerTimestamp = std::max(1, rec.PESPerTimestamp);
  s.unitCountdown = 1;
  s.pesCountdown = 1;
  s.programIndex = args.programIndex;
  s.terminated = args.terminated;
  s.esBuffer = makeSmoothingBuffer(ctx, rec.SmoothingRate, rec.SmoothingSize, -1);
  // A negative interval would poll without letting the clock move.
  a.retryTicks = rec.RetryInterval > 0 ? rec.RetryInterval * 300.0 : 0;
  a.ac3BufferRule = (rec.StreamFlags & SF_AC3_BUFFER_RULE) != 0;

  ringCreate(a.ring, kAudioRingBytes, rec.InputHandle);
  ringRefill(a.ring);
  a.acquire(ctx, s, &rec.SkipFrames);
  const FrameHeader first = a.current;
  uint8_t *firstStart = a.frameStart;
  const bool ac3 = a.format == AudioFormat::kAc3;

  const double duration = frameDurationTicks(first);
  if (ctx.framePeriod == 0) {
    ctx.framePeriod = duration;
    ctx.frameRate = kOneSecondTicks / duration;
  }

  // A given rate below 1 bit/s cannot pace the stream; the header's bit rate is used instead.
  a.rateGiven = std::trunc(rec.Rate) >= 1;
  const int32_t bitRate =
      a.rateGiven ? static_cast<int32_t>(std::min(std::trunc(rec.Rate), 2147483647.0)) : first.bitRate;
  a.givenBitRate = bitRate;

  const double x = args.alignmentOffset ? *args.alignmentOffset : 0.0;
  double firstPts = (x != 0 && rec.OwnStart == 0) ? x : firstPtsLead(first);
  firstPts += (static_cast<double>(ctx.transportDelay) + rec.StartOffset + rec.StreamDelay) * 300.0;
  // The first program's first audio is the terminated stream when that program has no video.
  if (args.terminated && args.indexInProgram == 0 && ctx.terminatedStream == nullptr)
    firstPts = roundTerminatedStart(ctx, firstPts);
  firstPts += ctx.startTimeTicks;
  a.nextPts = wrapTicks(firstPts);
  a.registerFrame(ctx, s, firstStart, first, false);

  s.rate = audioStreamRate(bitRate, first.size, s.unitsPerPes, s.pesPerTimestamp, s.dataAlignment);

  if (rec.BufferSize > 0) {
    a.bufferSize = rec.BufferSize;
    a.bufferSizeGiven = true;
  } else if (ac3 && a.ac3BufferRule) {
    a.bufferSize = first.size + kAc3BufferExtra;
  } else {
    a.bufferSize = defaultBufferSize(ctx, s.pid, first);
  }

  const double holdBack = firstPts - (a.bufferSize * 8.0 * kOneSecondTicks / first.bitRate + 2700000.0);
  if (holdBack > ctx.startTimeTicks) {
    s.holdUntilStart = true;
    s.startTime = clockFromTicks(wrapTicks(holdBack));
  }
  initStreamTiming(s, ctx, ctx.transportDelay);

  ringRefill(a.ring);
  a.parseAhead(ctx, s, false);
  a.ring.ring.read = firstStart;

  if (static_cast<int64_t>(s.unitsPerPes) * first.size >= kAudioRingBytes) warning(&ctx, 13, s.pid, s.pid);
  if (rec.StreamType == 0) rec.StreamType = ac3 ? 0x81 : 0x04;
  s.streamId = rec.StreamId ? rec.StreamId : (ac3 ? 0xBD : 0xC0);
  s.producer = std::move(producer);
  return stream;
}

}  // namespace plex
