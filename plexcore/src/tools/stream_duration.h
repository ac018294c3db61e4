// Duration measurement of video, MPEG audio and AC-3 elementary stream files (mp2dur).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plexcore::estools {

enum class DurationKind { None, Video, MpegAudio, Ac3, Ac3Wrapped };

// What the first buffer of a file says about its type.
struct TypeDecision {
  DurationKind kind = DurationKind::None;
  std::size_t start = 0;  // first audio frame
  bool tooSmall = false;  // fewer than 1000 bytes
  bool looksLikeTransport = false;
  // A count unit lasts unitNumerator / unitDenominator seconds (a field for video, a frame
  // for audio).
  uint64_t unitNumerator = 0;
  uint64_t unitDenominator = 1;
};
TypeDecision decideStreamType(const uint8_t *bytes, std::size_t length);

constexpr int32_t kReadFailed = -3;

struct DurationCount {
  int32_t result = 0;  // 0, kReadFailed, -4 no type, -5 frame size changed, -6 lost sync
  TypeDecision type;
  int64_t count = 0;  // fields or frames
};
// Reads the whole file through `buffer` of `capacity` bytes.
DurationCount countDurationUnits(std::FILE *file, uint8_t *buffer, std::size_t capacity);

}  // namespace plexcore::estools
