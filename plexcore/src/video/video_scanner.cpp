#include "video_scanner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "messages/messages.h"
#include "core/mux_types.h"
#include "video_cut.h"
#include "zero_pair_search.h"

namespace plex::video {
namespace {

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtensionStart = 0xB5;
constexpr uint8_t kGopHeader = 0xB8;
constexpr uint8_t kSequenceExtension = 1;
constexpr uint8_t kPictureCodingExtension = 8;

// Runs the byte-wise scanner over [p, end). The prefix is searched for as a pair of zero bytes,
// then followed byte by byte (more zeros, then 0x01); the zero bytes that end a search are carried
// across calls in `zeros`, and bytes of a header never count towards the next prefix, so the result
// equals a byte-at-a-time match. The handler decides which values to follow and sees every byte of
// a followed header:
//   bool startCode(uint8_t value, StreamOffset valueOffset)  -> follow this header?
//   bool headerByte(uint8_t code, int index, uint8_t byte, uint8_t *where, StreamOffset offset)
//       -> keep following?
//   bool stopped()  -> end the scan after the current byte
// Returns the number of bytes consumed.
template <class Handler>
size_t scanBytes(ScanState &st, uint8_t *p, uint8_t *end, StreamOffset offset, Handler &h) {
  uint8_t *const begin = p;
  while (p < end) {
    if (st.count == 0) {
      // Zeros carried from the bytes searched before: one byte at a time until the run ends.
      while (st.zeros > 0 && p < end) {
        uint8_t b = *p++;
        if (b == 1 && st.zeros == 2) {
          st.count = 3;
          st.zeros = 0;
          break;
        }
        st.zeros = b != 0 ? 0 : st.zeros == 2 ? 2 : st.zeros + 1;
      }
      if (st.count == 3 || p >= end) continue;
      const uint8_t *pair = findZeroPair(p, end);
      if (!pair) {
        st.zeros = end[-1] == 0 ? 1 : 0;
        p = end;
        break;
      }
      p = const_cast<uint8_t *>(pair) + 2;
      st.zeros = 2;
      continue;
    }
    StreamOffset at = offset + static_cast<StreamOffset>(p - begin);
    if (st.count == 3) {
      uint8_t value = *p++;
      if (h.startCode(value, at)) {
        st.code = value;
        st.count = 4;
      } else {
        st.count = 0;
      }
    } else {
      int index = st.count - 4;
      uint8_t b = *p;
      if (index < static_cast<int>(sizeof st.bytes)) st.bytes[index] = b;
      bool more = h.headerByte(st.code, index, b, p, at);
      ++p;
      st.count = more ? static_cast<uint8_t>(st.count + 1) : 0;
    }
    if (h.stopped()) break;
  }
  return static_cast<size_t>(p - begin);
}

// Scans the ring from `from` (stream offset `fromOffset`) up to the write position.
template <class Handler>
StreamOffset scanRing(InputRing &r, ScanState &st, uint8_t *from, StreamOffset fromOffset, Handler &h) {
  StreamOffset offset = fromOffset;
  uint8_t *p = from == r.end ? r.base : from;
  uint8_t *const write = r.write == r.end ? r.base : r.write;  // a host may leave write at the end
  while (p != write && !h.stopped()) {
    uint8_t *segmentEnd = write > p ? write : r.end;
    size_t n = scanBytes(st, p, segmentEnd, offset, h);
    offset += n;
    p += n;
    if (p == r.end) p = r.base;
  }
  return offset;
}

void readFrameRate(VideoState &st, SequenceValues &seq, uint8_t b) {
  int code = b & 0x0F;
  double period = 0, rate = 0;
  if (!frameRateFromCode(code, period, rate)) fatal(st.ctx, 59, st.pid);
  seq.frameRateCode = code;
  seq.framePeriod = period;
  seq.frameRate = rate;
}

// Sequence header bytes after the value: 3 frame rate, 4-7 bit rate and vbv size.
bool sequenceHeaderByte(VideoState &st, SequenceValues &seq, int index, uint8_t b) {
  if (index == 3) readFrameRate(st, seq, b);
  if (index < 7) return true;
  const uint8_t *h = st.scan.bytes;
  seq.bitRateLow = static_cast<uint32_t>(h[4]) << 10 | static_cast<uint32_t>(h[5]) << 2 | h[6] >> 6;
  seq.vbvLow = static_cast<uint32_t>(h[6] & 0x1F) << 5 | h[7] >> 3;
  return false;
}

// Sequence extension bytes after the identifier nibble: profile and level, progressive_sequence,
// the bit-rate and vbv-size extensions, low_delay.
bool sequenceExtensionByte(SequenceValues &seq, int index, const uint8_t *h) {
  if (index == 0) {
    seq.escape = (h[0] >> 3) & 1;
    seq.profile = h[0] & 7;
    return true;
  }
  if (index == 1) {
    seq.level = h[1] >> 4;
    seq.progressiveSequence = (h[1] >> 3) & 1;
    return true;
  }
  if (index < 5) return true;
  seq.bitRateExt = static_cast<uint32_t>(h[2] & 0x1F) << 7 | h[3] >> 1;
  seq.vbvExt = h[4];
  seq.lowDelay = h[5] >> 7;
  seq.vbvBytes = static_cast<int32_t>(seq.vbvBufferSize() * 2048);
  return false;
}

// ---- Acquisition ----

struct AcquireHandler {
  VideoState &st;
  Acquisition &a;
  bool sequenceSeen = false;
  bool firstPicture = false;  // the first picture header is complete
  bool inFirstPicture = false;
  bool done = false;

  bool startCode(uint8_t value, StreamOffset) {
    if (value == kSequenceHeader) return true;
    if (value == kExtensionStart) return true;
    if (value == kPictureStart) {
      inFirstPicture = sequenceSeen && !firstPicture;
      return true;
    }
    return false;
  }
  bool headerByte(uint8_t code, int index, uint8_t b, uint8_t *, StreamOffset) {
    if (code == kSequenceHeader) {
      bool more = sequenceHeaderByte(st, a.seq, index, b);
      if (!more) sequenceSeen = true;
      return more;
    }
    if (code == kPictureStart) {
      if (index == 1) {
        uint8_t type = (b >> 3) & 7;
        if (type == kPictureB) a.sawB = true;
        if (!inFirstPicture) return false;
        a.firstType = type;
      }
      if (index < 3) return true;
      const uint8_t *h = st.scan.bytes;
      a.firstVbvDelay = static_cast<uint16_t>((h[1] & 7) << 13 | h[2] << 5 | h[3] >> 3);
      firstPicture = true;
      inFirstPicture = false;
      return false;
    }
    // Extension.
    const uint8_t *h = st.scan.bytes;
    uint8_t id = h[0] >> 4;
    if (id == kSequenceExtension) return sequenceExtensionByte(a.seq, index, h);
    if (id != kPictureCodingExtension) return false;
    if (index < 4) return true;
    if (sequenceSeen && firstPicture) done = true;
    return false;
  }
  bool stopped() const { return done; }
};

// ---- Parse-ahead ----

struct ParseHandler {
  VideoState &st;
  const ClockTime *now;
  bool stop = false;

  // A picture, sequence header or GOP header starts a new unit once the last one has its picture.
  void startUnit(StreamOffset valueOffset) {
    if (st.unitPending) return;
    StreamOffset start = valueOffset - 3;
    auto size = static_cast<int32_t>(std::min<StreamOffset>(start - st.unitStart, INT32_MAX));
    // A unit that begins and ends within one scan is checked here, not only the one left open.
    if (size >= st.inBufSiz) fatal(st.ctx, 55, st.pid);
    if (st.units.empty()) fatal(st.ctx, 21, st.pid);
    st.units.back().size = size;
    if (st.decode.empty()) fatal(st.ctx, 22, st.pid);
    st.decode.back().size = size;
    st.unitStart = start;
    st.unitPending = true;
  }

  // The previous picture's flags become the anchor's when it was an I or P frame or second field.
  void notePreviousPicture() {
    const PictureValues &prev = st.pic;
    bool field = prev.structure != kFramePicture;
    bool second = field && st.secondFieldNext;
    if ((prev.type == kPictureI || prev.type == kPictureP) && (!field || second)) {
      st.anchor.repeatFirstField = prev.repeatFirstField;
      st.anchor.topFieldFirst = prev.topFieldFirst;
      st.anchor.framePicture = !field;
    }
    if (field) st.secondFieldNext = !st.secondFieldNext;
  }

  bool startCode(uint8_t value, StreamOffset at) {
    switch (value) {
      case kPictureStart:
        notePreviousPicture();
        startUnit(at);
        return true;
      case kSequenceHeader:
        startUnit(at);
        return true;
      case kGopHeader:
        startUnit(at);
        st.gopSeen = true;
        return false;
      case kExtensionStart:
        return true;
      default:
        return false;
    }
  }

  bool pictureByte(int index, uint8_t b) {
    if (index == 1) {
      uint8_t type = (b >> 3) & 7;
      if (type == 0 || type > 4) fatal(st.ctx, 58, st.pid);
      if (type == 4) {
        if (!st.seq.mpeg1) fatal(st.ctx, 58, st.pid);
        type = kPictureI;
      }
      if (type == kPictureB && st.seq.lowDelay) warning(st.ctx, 20, st.pid);
      st.pic.type = type;
      if (now && st.stream->terminated && !st.cut.done && cutTest(st, *now, type)) {
        stop = true;
        return false;
      }
      return true;
    }
    if (index < 3) return true;
    const uint8_t *h = st.scan.bytes;
    st.pic.vbvDelay = static_cast<uint16_t>((h[1] & 7) << 13 | h[2] << 5 | h[3] >> 3);
    if (st.seq.mpeg1) {
      st.pic.structure = kFramePicture;
      st.pic.topFieldFirst = true;
      st.pic.repeatFirstField = false;
      registerPicture();
    }
    return false;
  }

  bool pictureCodingExtensionByte(int index, uint8_t b, StreamOffset at) {
    if (index == 2) st.pic.structure = b & 3;
    if (index == 3) {
      st.pic.topFieldFirst = b >> 7;
      st.pic.repeatFirstField = (b >> 1) & 1;
      if (st.pic.type == kPictureI || st.pic.type == kPictureP) {
        st.haveAnchorExtension = true;
        st.anchorExtension = at;
        st.anchorExtTff = st.pic.topFieldFirst;
        st.anchorExtRff = st.pic.repeatFirstField;
        st.anchorExtFrame = st.pic.structure == kFramePicture;
      }
    }
    if (index < 4) return true;
    st.pic.progressiveFrame = b >> 7;
    // MPEG-1 pictures are registered at their header; an extension there is not theirs.
    if (!st.seq.mpeg1) registerPicture();
    return false;
  }

  bool headerByte(uint8_t code, int index, uint8_t b, uint8_t *, StreamOffset at) {
    if (code == kPictureStart) return pictureByte(index, b);
    if (code == kSequenceHeader) {
      bool more = sequenceHeaderByte(st, st.seq, index, b);
      if (!more) {
        if (st.seq.mpeg1) st.seq.vbvBytes = static_cast<int32_t>(st.seq.vbvLow * 2048);
        st.sequenceSeen = true;
      }
      return more;
    }
    const uint8_t *h = st.scan.bytes;
    if (index == 0) st.scan.extensionId = h[0] >> 4;
    uint8_t id = st.scan.extensionId;
    if (id == kSequenceExtension) {
      if (index == 0 && st.seq.mpeg1) fatal(st.ctx, 57, st.pid);
      return sequenceExtensionByte(st.seq, index, h);
    }
    if (id == kPictureCodingExtension) return pictureCodingExtensionByte(index, b, at);
    return false;
  }

  void registerPicture();
  bool stopped() const { return stop || st.units.count >= kParseAheadUnits; }
};

void ParseHandler::registerPicture() {
  if (st.decode.count >= kDecodeQueueFatal) fatal(st.ctx, 20, st.pid, st.decode.count + 1);
  if (st.units.count >= kMaxPendingUnits) fatal(st.ctx, 24, st.pid, st.units.count + 1);
  AccessUnitEntry e;
  e.start = st.unitStart;
  e.pts = e.dts = st.nextDts;
  e.vbvDelay = st.pic.vbvDelay;
  e.type = st.pic.type;
  e.lowDelay = st.seq.lowDelay;
  e.hasGop = st.gopSeen;
  e.hasSequence = st.sequenceSeen;
  st.gopSeen = st.sequenceSeen = false;
  if ((e.type == kPictureI || e.type == kPictureP) && st.haveAnchorExtension &&
      st.anchorExtension > e.start) {
    e.hasFlagsByte = true;
    e.flagsByte = st.anchorExtension;
    e.topFieldFirst = st.anchorExtTff;
    e.repeatFirstField = st.anchorExtRff;
    e.framePicture = st.anchorExtFrame;
  }

  DurationInputs d;
  d.lowDelay = st.seq.lowDelay;
  d.progressiveSequence = st.seq.progressiveSequence;
  d.type = e.type;
  d.structure = st.pic.structure;
  d.repeatFirstField = st.pic.repeatFirstField;
  d.topFieldFirst = st.pic.topFieldFirst;
  d.anchor = st.anchor;
  st.nextDts = std::fmod(st.nextDts + pictureDuration(d, st.seq.framePeriod), kWrapTicks);

  if (e.type != kPictureB && !st.seq.lowDelay) {
    for (int i = st.units.count - 1; i >= 0; --i) {
      AccessUnitEntry &earlier = st.units.at(i);
      if (earlier.type == kPictureB) continue;
      earlier.pts = e.dts;
      break;
    }
  }
  st.units.push(e);
  st.decode.push(DecodeEntry{clockFromTicks(e.dts), 0});
  st.unitPending = false;
}

}  // namespace

bool frameRateFromCode(int code, double &period, double &rate) {
  static const double kPeriods[9] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};
  static const double kRates[9] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  if (code < 1 || code > 8) return false;
  period = kPeriods[code];
  rate = kRates[code];
  return true;
}

int32_t ringSizeForProfileLevel(int profile, int level) {
  // Profiles 1 High, 2 Spatial, 3 SNR, 4 Main, 5 Simple; levels 4 High, 6 High-1440, 8 Main, 10 Low.
  int32_t largest = 0;
  switch (profile) {
    case 5:
      largest = level == 8 ? 229376 : 0;
      break;
    case 4:
      largest = level == 4 ? 1222656 : level == 6 ? 917504 : level == 10 ? 59392 : 0;
      break;
    case 3:
      largest = level == 8 ? 229376 : level == 10 ? 59392 : 0;
      break;
    case 2:
      largest = level == 6 ? 917504 : 0;
      break;
    case 1:
      largest = level == 4 ? 1527808 : level == 6 ? 1222656 : level == 8 ? 305152 : 0;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(static_cast<int64_t>(largest) * 9 / 8);
}

double pictureDuration(const DurationInputs &in, double p) {
  const bool anchor = in.type != kPictureB;
  const bool frame = in.structure == kFramePicture;
  auto progressive = [p](bool rff, bool tff) { return rff ? (tff ? 3 * p : 2 * p) : p; };
  if (in.lowDelay) {
    if (in.progressiveSequence) return anchor ? progressive(in.repeatFirstField, in.topFieldFirst) : p;
    if (anchor && frame) return in.repeatFirstField ? 1.5 * p : p;
    return p / 2;
  }
  if (in.progressiveSequence) {
    return anchor ? progressive(in.anchor.repeatFirstField, in.anchor.topFieldFirst)
                  : progressive(in.repeatFirstField, in.topFieldFirst);
  }
  if (frame) return (anchor ? in.anchor.repeatFirstField : in.repeatFirstField) ? 1.5 * p : p;
  if (anchor && in.structure == kBottomField)
    return in.anchor.repeatFirstField && in.anchor.framePicture ? p : p / 2;
  return p / 2;
}

Acquisition acquireVideo(VideoState &st) {
  Acquisition a;
  ScanState scan;
  ScanState saved = st.scan;
  st.scan = scan;  // the handlers read the followed header's bytes from the state's scanner
  AcquireHandler h{st, a};
  InputRing &r = st.ring();
  scanRing(r, st.scan, r.read, st.readOffset, h);
  st.scan = saved;
  if (h.done) {
    a.acquired = true;
  } else if (h.sequenceSeen && h.firstPicture) {
    a.acquired = true;
    a.seq.mpeg1 = true;
    a.seq.progressiveSequence = true;
    a.seq.lowDelay = !a.sawB;
  }
  if (!a.acquired) fatal(st.ctx, 23, st.pid);
  return a;
}

void parseAhead(VideoState &st, const ClockTime *now) {
  if (st.cut.done) return;
  ParseHandler h{st, now};
  if (h.stopped()) return;
  InputRing &r = st.ring();
  // Nothing arrived since the last scan (most packets between refills): nothing to do.
  if (!hasUnscannedBytes(st)) return;
  if (st.scanOffset < st.readOffset) {
    // Bytes were sent before being parsed; parsing resumes at the read position.
    st.scanOffset = st.readOffset;
    st.scan = ScanState{};
  }
  StreamOffset end = scanRing(r, st.scan, st.pointerAt(st.scanOffset), st.scanOffset, h);
  if (st.cut.done) return;
  st.scanOffset = end;
  r.scan = st.pointerAt(end);
  if (static_cast<int64_t>(end - st.unitStart) >= st.inBufSiz) fatal(st.ctx, 55, st.pid);
}

void finishParsedInput(VideoState &st) {
  if (st.endHandled) return;
  if (!st.cut.done && st.ring().scan != st.ring().write) return;
  st.endHandled = true;
  StreamOffset end = st.scanOffset;
  if (!st.unitPending) {
    auto size = static_cast<int32_t>(end - st.unitStart);
    if (!st.units.empty() && st.units.back().start == st.unitStart) st.units.back().size = size;
    if (!st.decode.empty() && st.decode.back().size == 0) st.decode.back().size = size;
  }
  // No later anchor will come: the last anchor is shown after every picture decoded after it.
  for (int i = st.units.count - 1; i >= 0; --i) {
    AccessUnitEntry &u = st.units.at(i);
    if (u.type == kPictureB) continue;
    if (!u.lowDelay && u.pts == u.dts) u.pts = st.nextDts;
    break;
  }
}

}  // namespace plex::video
