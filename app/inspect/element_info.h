#pragma once
// What inspection finds in an elementary stream file: one program holding one element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "inspect/stream_kind.h"

namespace plexwright {

class Ui;
struct VideoInfo;
struct AudioInfo;

struct ElementInfo {
  explicit ElementInfo(StreamKind elementKind) : kind(elementKind) {}
  virtual ~ElementInfo() = default;

  // The element as video (kind 3) or audio (kinds 9 and 12); null for any other kind.
  const VideoInfo *AsVideo() const;
  const AudioInfo *AsAudio() const;

  uint16_t PID = 0;  // 0 for elementary stream files
  StreamKind kind;
};

struct VideoInfo : ElementInfo {
  VideoInfo() : ElementInfo(StreamKind::kMpeg2Video) {}

  // Frames per second of frameRateCode. A code without a standard rate (0, or 9 for 9 to 15) shows
  // "Frame Rate in stream is non-standard.  Defaulting to 30fps" through ui and gives 30.
  float FrameRateFps(Ui &ui) const;

  int format = 0;         // VideoFormat index 1 to 26, 0 when no row matches
  int chroma = 0;         // chroma_format, 1 = 4:2:0
  int progressive = 0;    // progressive_sequence
  int level = 0;          // 1 High, 2 High-1440, 3 Main, 4 Low, 0 other
  int profile = 0;        // profile code 1 to 5 (4 = Main), 0 other
  uint64_t bitRate = 0;   // bits per second
  int frameRateCode = 9;  // 0 to 8, 9 for the codes 9 to 15
  int aspect = 5;         // aspect_ratio_information 0 to 4, 5 for the codes 5 to 15
  int height = 0;
  int width = 0;
};

struct AudioInfo : ElementInfo {
  explicit AudioInfo(StreamKind audioKind) : ElementInfo(audioKind) {}

  uint64_t bitRate = 0;  // bits per second; 1 for AC-3, whose rate is not determined
  uint8_t layer = 0;     // 2 for MPEG audio, 0 for AC-3
  int bitStreamId = -1;  // AC-3: bsid, the top five bits of byte 5 (above 10: E-AC-3); -1 when unread
};

struct ProgramInfo {
  // The element at index, counted from 0; null past the end.
  const ElementInfo *ElementAt(size_t index) const {
    return index < elements.size() ? elements[index].get() : nullptr;
  }
  size_t ElementCount() const { return elements.size(); }

  std::vector<std::unique_ptr<ElementInfo>> elements;
};

inline const VideoInfo *ElementInfo::AsVideo() const {
  return kind == StreamKind::kMpeg2Video ? static_cast<const VideoInfo *>(this) : nullptr;
}

inline const AudioInfo *ElementInfo::AsAudio() const {
  return kind == StreamKind::kMpegAudio || kind == StreamKind::kAc3 ? static_cast<const AudioInfo *>(this)
                                                                    : nullptr;
}

}  // namespace plexwright
