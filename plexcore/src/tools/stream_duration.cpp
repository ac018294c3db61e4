#include "tools/stream_duration.h"

#include <cstring>

#include "tools/audio_frame_header.h"

namespace plexcore::estools {
namespace {

constexpr std::size_t kMinimumTypeBytes = 1000;
constexpr std::size_t kTypeLookAhead = 11530;  // room for three of the longest frames
constexpr std::size_t kVideoTail = 10;
constexpr uint64_t kClock = 27000000;

// Frame periods in 27 MHz ticks by frame_rate_code 1..8.
constexpr uint32_t kFramePeriods[9] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};

bool isMpegTriple(const uint8_t *b, std::size_t p, std::size_t len) {
  std::size_t at = p;
  for (int k = 0; k < 3; ++k) {
    if (at + 4 > len || !isMpegAudioHeader(b + at)) return false;
    if ((b[at + 2] & 0xFC) != (b[p + 2] & 0xFC)) return false;
    at += mpegAudioFrameSize(b + at);
  }
  return true;
}

// Three AC-3 syncframes in a row whose byte 4 agrees in fscod and frmsizecod / 2. With wrapper
// blocks each syncframe sits behind a block that starts with 0x01, and it is the blocks' byte 4
// that must agree: the wrapper states the rate the stream is to be timed by.
bool isAc3Triple(const uint8_t *b, std::size_t p, std::size_t len, std::size_t wrapper) {
  std::size_t at = p;
  for (int k = 0; k < 3; ++k) {
    const std::size_t block = at;
    if (wrapper != 0 && (at + wrapper > len || b[at] != 0x01)) return false;
    at += wrapper;
    if (at + 5 > len || !isAc3Header(b + at)) return false;
    if ((b[block + 4] & 0xFE) != (b[p + 4] & 0xFE)) return false;
    at += ac3FrameSize(b + at);
  }
  return true;
}

bool isSequenceHeader(const uint8_t *b, std::size_t p, std::size_t len) {
  return p + 8 <= len && b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && b[p + 3] == 0xB3;
}

bool looksLikeTransport(const uint8_t *b, std::size_t p, std::size_t len) {
  return p + 565 <= len && b[p] == 0x47 && b[p + 188] == 0x47 && b[p + 376] == 0x47 && b[p + 564] == 0x47;
}

void setAudioTiming(TypeDecision &type, const uint8_t *header) {
  if (type.kind == DurationKind::MpegAudio) {
    type.unitNumerator = mpegAudioSamplesPerFrame(header);
    type.unitDenominator = mpegAudioSampleRate(header);
  } else {
    type.unitNumerator = kAc3SamplesPerFrame;
    type.unitDenominator = ac3SampleRate(header[4]);
  }
}

// Video: fields from picture coding extensions (2, or 3 with repeat_first_field). MPEG-1 video
// has no such extension, so its pictures are counted too and stand in at 2 fields each.
struct VideoCounter {
  int64_t fields = 0;
  int64_t pictures = 0;
  bool sawPictureExtension = false;

  std::size_t scan(const uint8_t *b, std::size_t len) {
    if (len <= kVideoTail) return 0;
    const std::size_t stop = len - kVideoTail;
    std::size_t at = 0;
    while (at < stop) {
      const void *hit = std::memchr(b + at + 2, 0x01, stop - at);
      if (hit == nullptr) break;
      const std::size_t one = static_cast<const uint8_t *>(hit) - b;  // b[one] == 1
      const std::size_t start = one - 2;
      if (start >= stop) break;
      if (b[start] == 0 && b[start + 1] == 0) {
        const uint8_t code = b[one + 1];
        if (code == 0x00) {
          ++pictures;
        } else if (code == 0xB5 && (b[one + 2] & 0xF0) == 0x80) {
          sawPictureExtension = true;
          fields += (b[start + 7] & 0x02) != 0 ? 3 : 2;
        }
      }
      at = start + 1;
    }
    return stop;
  }
  int64_t total() const { return sawPictureExtension ? fields : 2 * pictures; }
};

// Audio: frame by frame; a frame is counted only once the position after its successor,
// plus 4 bytes, lies in the buffer (or it is the first frame after a refill and whole).
struct AudioWalker {
  DurationKind kind;
  int64_t frames = 0;
  std::size_t previousSize = 0;

  // Returns 0, -5 or -6; `pos` ends at the first unparsed byte.
  int32_t walk(const uint8_t *b, std::size_t len, std::size_t &pos) {
    for (;;) {
      std::size_t at = pos;
      if (kind == DurationKind::Ac3Wrapped && at < len && b[at] == 0x01) at += 16;
      if (at + 5 > len) return 0;
      const std::size_t size =
          kind == DurationKind::MpegAudio ? mpegAudioFrameSize(b + at) : ac3FrameSize(b + at);
      if (size == 0) return -6;
      const std::size_t end = at + size;
      if (end > len) return 0;
      if (previousSize != 0 && (size > previousSize + 4 || previousSize > size + 4)) return -5;
      ++frames;
      previousSize = size;
      pos = end;
      if (!(end + size + 4 < len)) return 0;
    }
  }
};

}  // namespace

TypeDecision decideStreamType(const uint8_t *b, std::size_t len) {
  TypeDecision type;
  if (len < kMinimumTypeBytes) {
    type.tooSmall = true;
    return type;
  }
  int64_t sequenceHeaders = 0;
  uint32_t fieldPeriod = 0;
  auto claim = [&](DurationKind kind, std::size_t p) {
    if (type.kind == DurationKind::None) {
      type.kind = kind;
      type.start = p;
      return true;
    }
    return type.kind == kind;
  };
  for (std::size_t p = 0; len - p > kTypeLookAhead; ++p) {
    if (looksLikeTransport(b, p, len)) {
      type.looksLikeTransport = true;
      break;
    }
    bool agrees = true;
    if (isMpegTriple(b, p, len)) agrees = claim(DurationKind::MpegAudio, p);
    if (agrees && isAc3Triple(b, p, len, 0)) agrees = claim(DurationKind::Ac3, p);
    if (agrees && isAc3Triple(b, p, len, 16)) agrees = claim(DurationKind::Ac3Wrapped, p);
    if (!agrees) return TypeDecision{};
    if (isSequenceHeader(b, p, len)) {
      const int code = b[p + 7] & 0x0F;
      fieldPeriod = code >= 1 && code <= 8 ? kFramePeriods[code] / 2 : 0;
      ++sequenceHeaders;
    }
  }
  if (type.kind != DurationKind::None) {
    // For wrapped AC-3 type.start is the first wrapper block, whose byte 4 gives the rate.
    setAudioTiming(type, b + type.start);
  } else if (sequenceHeaders > 0 && fieldPeriod != 0) {
    type.kind = DurationKind::Video;
    type.unitNumerator = fieldPeriod;
    type.unitDenominator = kClock;
  }
  if (type.unitDenominator == 0) type.kind = DurationKind::None;
  return type;
}

DurationCount countDurationUnits(std::FILE *file, uint8_t *buffer, std::size_t capacity) {
  DurationCount outcome;
  std::size_t len = std::fread(buffer, 1, capacity, file);
  if (std::ferror(file) != 0) {
    outcome.result = kReadFailed;
    return outcome;
  }
  outcome.type = decideStreamType(buffer, len);
  if (outcome.type.kind == DurationKind::None) {
    outcome.result = -4;
    return outcome;
  }
  VideoCounter video;
  AudioWalker audio{outcome.type.kind};
  std::size_t pos = outcome.type.kind == DurationKind::Video ? 0 : outcome.type.start;
  for (;;) {
    if (outcome.type.kind == DurationKind::Video) {
      pos = video.scan(buffer, len);
    } else {
      outcome.result = audio.walk(buffer, len, pos);
      if (outcome.result != 0) break;
    }
    // Keep the unparsed bytes and fill the rest of the buffer.
    const std::size_t remainder = len - pos;
    if (remainder >= capacity) break;
    std::memmove(buffer, buffer + pos, remainder);
    const std::size_t got = std::fread(buffer + remainder, 1, capacity - remainder, file);
    if (std::ferror(file) != 0) {
      outcome.result = kReadFailed;
      break;
    }
    len = remainder + got;
    pos = 0;
    if (got == 0) break;  // the unparsed remainder is not counted
  }
  outcome.count = outcome.type.kind == DurationKind::Video ? video.total() : audio.frames;
  return outcome;
}

}  // namespace plexcore::estools
