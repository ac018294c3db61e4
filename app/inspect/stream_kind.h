#pragma once
// The kinds of input files and of the elementary streams inside them. The numbers are compared by
// callers and are fixed.

namespace plexwright {

enum class StreamKind : int {
  kUnrecognised = 0,  // no rule matched, or the file cannot be opened
  kTransportStream = 1,
  kProgramStream = 2,
  kMpeg2Video = 3,        // sequence header followed by a sequence extension
  kVideoNoExtension = 8,  // sequence header without a sequence extension (MPEG-1)
  kMpegAudio = 9,         // MPEG-1 Layer II frame header
  kAc3 = 12,
};

}  // namespace plexwright
