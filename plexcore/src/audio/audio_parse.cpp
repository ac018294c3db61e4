// Audio acquisition (format detection, skipped frames, the first frame) and the frame-by-frame
// parse-ahead with its change warnings, sync checks and the cut test of a terminated stream.
#include <algorithm>
#include <cmath>

#include "audio/audio_cut.h"
#include "audio/audio_state.h"
#include "messages/messages.h"

namespace plex::audio {

namespace {

// Splits the buffered bytes at the ring's wrap so the format detector can index them as one run.
// With 100 bytes buffered and 30 left before the end, first covers 30 and second covers 70 from
// the base.
ByteSpan bufferedSpan(const InputRing &r) {
  ByteSpan b;
  const int32_t n = ringBuffered(r);
  const int32_t toEnd = static_cast<int32_t>(r.end - r.read);
  b.first = r.read;
  if (n <= toEnd) {
    b.firstLen = n;
  } else {
    b.firstLen = toEnd;
    b.second = r.base;
    b.secondLen = n - toEnd;
  }
  return b;
}

// Bytes from p up to the write position.
int32_t bytesToWrite(const InputRing &r, const uint8_t *p) {
  auto d = r.write - p;
  // A negative distance means the write position has wrapped: in a ring of 100 with p at 90 and
  // write at 10, -80 becomes 20. Equal positions give 0, so they mean empty, not full.
  return static_cast<int32_t>(d >= 0 ? d : d + r.size);
}

}  // namespace

void AudioProducer::acquire(MuxContext &ctx, MuxStream &s, int32_t *skipFrames) {
  InputRing &r = ring.ring;
  const int pid = s.pid;
  // Drops the first `drop` buffered bytes and asks the host for more; the stream was never acquired
  // when nothing more arrives.
  auto needMore = [&](int32_t drop) {
    // Dropping comes before the refill to make room for it. Offsets counted from the read position
    // become stale by `drop`, so callers rebase theirs afterwards.
    r.read = ringAdvance(r, r.read, drop);
    const int32_t before = ringBuffered(r);
    if (r.stop || before >= r.size - 1) fatal(&ctx, 19, pid);
    ringRefill(ring);
    if (ringBuffered(r) <= before) fatal(&ctx, 19, pid);
  };

  int32_t at = 0;  // offset from the read position of the frame in hand
  while (format == AudioFormat::kUnknown) {
    const Detection d = detectFormat(bufferedSpan(r), 0);
    if (d.format != AudioFormat::kUnknown) {
      format = d.format;
      at = d.position;
      break;
    }
    // A full ring without three frames in a row is not audio; a host that fills in smaller pieces
    // gets the chance to complete the positions still undecided.
    if (ringBuffered(r) >= r.size - 1) fatal(&ctx, 19, pid);
    // Bytes before the first undecided position are already ruled out and can go; if no position
    // is undecided, the whole buffer is dropped.
    needMore(d.firstIncomplete >= 0 ? d.firstIncomplete : ringBuffered(r));
  }

  const bool ac3 = format == AudioFormat::kAc3;
  const int headerLen = ac3 ? kAc3HeaderBytes : kMpegHeaderBytes;
  for (;;) {
    if (ringBuffered(r) - at < headerLen) {
      needMore(at);
      at = 0;
      continue;
    }
    const ByteSpan b = bufferedSpan(r);
    const uint8_t b0 = b.at(at), b1 = b.at(at + 1);
    FrameHeader h;
    if (ac3) {
      if (b0 != 0x0B) fatal(&ctx, 13, pid, b0);
      if (b1 != 0x77) fatal(&ctx, 17, pid, b1);
      if (!decodeAc3(b.at(at + 4), h)) fatal(&ctx, 17, pid, b.at(at + 4));
    } else {
      if (b0 != 0xFF) fatal(&ctx, 15, pid, b0);
      if (!mpegSecondByteOk(b1)) fatal(&ctx, 18, pid, b1 & 0xF0);
      if (((b1 >> 1) & 3) == 0) fatal(&ctx, 18, pid, b1);
      if (!decodeMpeg(b1, b.at(at + 2), h)) fatal(&ctx, 18, pid, b.at(at + 2));
    }
    // The count is decremented in the caller's variable. A retry passes null and so skips nothing.
    if (skipFrames && *skipFrames > 0) {
      --*skipFrames;
      int32_t next = at + h.size;
      // Waits until the first byte of the following frame is buffered too. With at = 100 and a
      // 400-byte frame, next is 500; the first pass drops 100 bytes and makes it 400, and later
      // passes drop nothing because at is then 0.
      while (ringBuffered(r) <= next) {
        needMore(at);
        next -= at;
        at = 0;
      }
      at = next;
      continue;
    }
    current = h;
    // The read position stays where it is: the caller registers this frame and moves read to its
    // start.
    frameStart = ringAdvance(r, r.read, at);
    r.scan = ringAdvance(r, frameStart, headerLen);
    phase = ScanPhase::kBody;
    bodyLeft = h.size - headerLen;
    return;
  }
}

// Enters a frame in both queues with the same time. They drain separately: the frame entry goes
// when the frame is packetized, the removal entry when the clock reaches its time.
void AudioProducer::registerFrame(MuxContext &ctx, MuxStream &s, uint8_t *start, const FrameHeader &h,
                                  bool changed) {
  // parseAhead stops at 63 frames and 128 removals, below both limits, so these checks only catch
  // a caller that registers frames without such a bound.
  if (removals.count >= kRemovalQueueSize - 1) fatal(&ctx, 11, s.pid, removals.count + 1);
  if (frames.count >= kFrameTableSize) fatal(&ctx, 25, s.pid, frames.count + 1);
  frames.push({nextPts, start, h.size, h.bitRate, changed});
  removals.push({clockFromTicks(nextPts), h.size});
  nextPts = std::fmod(nextPts + frameDurationTicks(h), kWrapTicks);
}

// Replays the cut test that parseAhead skips when `running` is false, giving each complete frame
// the values it would have had as the newest one parsed.
void AudioProducer::cutFramesParsedAtCreation(MuxContext &ctx, MuxStream &s) {
  InputRing &r = ring.ring;
  // The last frame is not complete yet while the scanner is still in its body.
  const int complete = phase == ScanPhase::kBody ? frames.count - 1 : frames.count;
  const ClockTime transportEnd = clockFromTicks(transportEndTicks(ctx));
  int64_t afterEnd = 0;
  for (int i = 0; i < complete; ++i) {
    const AudioFrameEntry &f = frames.at(i);
    uint8_t *end = ringAdvance(r, f.start, f.size);
    const double next = i + 1 < frames.count ? frames.at(i + 1).pts : nextPts;
    if (clockCompare(clockFromTicks(f.pts), transportEnd) >= 0) afterEnd += f.size;
    const AudioCutInput in{next, ringOffset(r, end), i + 1, s.unitsPerPes, afterEnd, bufferSize, f.size};
    if (!audioCutDue(ctx, s, in)) continue;
    // Shrinking the counts removes the newest entries. Both queues lose the same number because
    // each frame pushed one entry to each: with 10 frames and a cut after the fourth, 6 go.
    const int drop = frames.count - (i + 1);
    frames.count -= drop;
    removals.count -= drop;
    nextPts = next;
    r.stop = 1;
    r.write = r.scan = end;
    phase = ScanPhase::kSync;
    bodyLeft = 0;
    return;
  }
}

// Walks back from the newest frame and stops at the first one before the end, which relies on the
// table being in presentation order.
int64_t AudioProducer::bytesPresentedAfterTransportEnd(const MuxContext &ctx) {
  const ClockTime transportEnd = clockFromTicks(transportEndTicks(ctx));
  int64_t bytes = 0;
  for (int i = frames.count - 1; i >= 0 && clockCompare(clockFromTicks(frames.at(i).pts), transportEnd) >= 0;
       --i)
    bytes += frames.at(i).size;
  return bytes;
}

// A resumable scanner: phase, headerIndex and bodyLeft persist between calls, so a frame may
// arrive over several refills. It returns when data runs out or a queue limit is reached.
void AudioProducer::parseAhead(MuxContext &ctx, MuxStream &s, bool running) {
  InputRing &r = ring.ring;
  const bool ac3 = format == AudioFormat::kAc3;
  const int headerLen = ac3 ? kAc3HeaderBytes : kMpegHeaderBytes;
  const uint8_t sync = ac3 ? 0x0B : 0xFF;
  while (frames.count < kParseAheadFrames && removals.count < kParseAheadRemovals && r.scan != r.write) {
    if (phase == ScanPhase::kBody) {
      const int32_t n = std::min(bodyLeft, bytesToWrite(r, r.scan));
      r.scan = ringAdvance(r, r.scan, n);
      bodyLeft -= n;
      if (bodyLeft > 0) return;
      phase = ScanPhase::kSync;
      // Tested only once a frame has been passed completely, so a cut always falls on a frame
      // boundary.
      if (running && s.terminated) {
        const AudioCutInput in{nextPts,
                               ringOffset(r, r.scan),
                               frames.count,
                               s.unitsPerPes,
                               bytesPresentedAfterTransportEnd(ctx),
                               bufferSize,
                               current.size};
        if (audioCutDue(ctx, s, in)) {
          r.stop = 1;
          // Pulling write back discards the bytes after the cut and leaves the scanner with
          // nothing to read.
          r.write = r.scan;
          return;
        }
      }
      continue;
    }
    const uint8_t b = *r.scan;
    uint8_t *after = ringAdvance(r, r.scan, 1);
    if (phase == ScanPhase::kSync) {
      if (b != sync) {
        // A stray last byte ends the data without an error.
        if (after == r.write) {
          r.write = r.scan;
          return;
        }
        fatal(&ctx, ac3 ? 13 : 15, s.pid, b);
      }
      frameStart = r.scan;
      headerBytes[0] = b;
      headerIndex = 1;
      phase = ScanPhase::kHeader;
      r.scan = after;
      continue;
    }
    // Header bytes.
    headerBytes[headerIndex++] = b;
    r.scan = after;
    if (headerIndex == 2) {
      if (ac3 && b != 0x77) fatal(&ctx, 12, s.pid, b);
      if (!ac3) {
        if (!mpegSecondByteOk(b)) fatal(&ctx, 14, s.pid, b & 0xF0);
        if (((b >> 1) & 3) == 0) fatal(&ctx, 14, s.pid, b);
        // Takes the layer bits and the version bit above them: 0xFD gives 6.
        const uint8_t type = static_cast<uint8_t>((b >> 1) & 7);
        if (type != current.typeCode) {
          warning(&ctx, 6, s.pid, type);
          current.typeCode = type;
        }
      }
    }
    if (headerIndex < headerLen) continue;
    FrameHeader h;
    const bool ok = ac3 ? decodeAc3(b, h) : decodeMpeg(headerBytes[1], b, h);
    // Values the tables lack cannot be sized: the stream has lost sync.
    if (!ok) fatal(&ctx, ac3 ? 12 : 14, s.pid, b);
    bool changed = false;
    if (h.rateCode != current.rateCode) warning(&ctx, ac3 ? 4 : 7, s.pid, h.rateCode);
    if (h.sizeCode != current.sizeCode) {
      warning(&ctx, ac3 ? 5 : 8, s.pid, h.sizeCode);
      // A changed size code makes takeFrameOff recompute the stream rate from this frame, unless a
      // rate was given.
      changed = true;
    }
    // Comparing with the previous frame, not the first, gives one warning per change.
    current = h;
    registerFrame(ctx, s, frameStart, h, changed);
    phase = ScanPhase::kBody;
    bodyLeft = h.size - headerLen;
  }
}

}  // namespace plex::audio
