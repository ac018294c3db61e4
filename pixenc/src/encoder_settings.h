// The encoder settings file: numbered lines, each value at the start of its line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pixenc {

// Line numbers (from 0) of the values the encoder takes.
inline constexpr int kLineGopLength = 10;
inline constexpr int kLineAnchorDistance = 11;
inline constexpr int kLineWidth = 14;
inline constexpr int kLineHeight = 15;
inline constexpr int kLineAspect = 16;
inline constexpr int kLineFrameRateCode = 17;
inline constexpr int kLineBitRate = 18;
inline constexpr int kLineVbvBufferSize = 19;
inline constexpr int kLineProgressiveSequence = 24;
inline constexpr int kLineVideoFormat = 26;
inline constexpr int kLineColourPrimaries = 27;
inline constexpr int kLineTransfer = 28;
inline constexpr int kLineMatrix = 29;
inline constexpr int kLineTopFieldFirst = 33;

struct EncoderSettings {
  int gopLength = 0;       // frames from one I picture to the next
  int anchorDistance = 0;  // frames from one I or P picture to the next (1 = no B pictures)
  int width = 0;
  int height = 0;
  int aspectCode = 0;     // aspect_ratio_information
  int frameRateCode = 0;  // frame_rate_code
  int64_t bitRate = 0;    // bit/s
  int vbvUnits = 0;       // vbv_buffer_size, units of 16384 bits
  bool progressive = false;
  int videoFormat = 0;
  int colourPrimaries = 0;
  int transfer = 0;
  int matrix = 0;
  bool topFieldFirst = true;
};

// Reads every value and checks its range; throws PixencError naming the line at fault.
EncoderSettings parseEncoderSettings(std::string_view text);

// Reads and parses the file; throws PixencError when it cannot be read or a value is bad.
EncoderSettings readEncoderSettings(const std::string &path);

}  // namespace pixenc
