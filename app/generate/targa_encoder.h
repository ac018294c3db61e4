// Reads Targa frames, turns them into uncompressed 24-bit pixels and hands them to the encoder
// library. The encoding state lives in the library; one encoder serves one Targa Element.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "generate/encoder_library.h"
#include "platform/ui.h"

namespace plexwright {

enum class FrameResult : int32_t {
  Added = 0,
  OpenFailed = 1,
  UncompressFailed = 2,
  DepthFailed = 3,
  YuvFailed = 4,
  AddFailed = 5,
};

// "Addition of frame <frame> to stream failed: <reason>.\r\nStopping Process.\r\n", with a line of
// detail (the system's or the library's own words) before "Stopping Process." when one is given.
std::string frameFailureText(int32_t result, int64_t frame, const std::string &detail = {});

inline constexpr const char *kCreateException = "Exception Caught. MPGStream from Targas failed!\n";
inline constexpr const char *kConvertException = "Exception Caught: Cannot Convert Targa Buffer To Yuv\n";
inline constexpr const char *kAddException = "Exception Caught: Failed to add YUV Frame to MPEG stream.\n";
inline constexpr const char *kCloseException =
    "Exception Caught. Failed to close MPEG Stream created from Targas!\n";
inline constexpr const char *kSourceOpenFailed = "Couldn't open source file.\n";

// The largest frame the settings' size allows when the library cannot tell: 1920 by 1088.
inline constexpr int64_t kDefaultFramePixels = 1920 * 1088;

// The Targa header fields the encoder looks at.
struct TargaHeader {
  int imageType = 0;
  int64_t width = 0;
  int64_t height = 0;
  int bitsPerPixel = 0;
};

class TargaEncoder {
 public:
  TargaEncoder(Ui &ui, const EncoderLibrary &library) : ui_(ui), library_(library) {}

  // 1 when the stream is open, 0 after an exception.
  int Create(const std::string &path);
  FrameResult AddTargaFrame(const std::string &path);
  // 1, or 0 after an exception.
  int Close();

  // Why the last call failed, in the library's or the system's words; empty when nothing says.
  const std::string &lastReason() const { return reason_; }

 private:
  // The picture's pixels straight to the library's own conversion (length bytes of the file read).
  FrameResult sendPicture(const TargaHeader &header, size_t length);
  // Shows the box of a failed call with the reason the exception gave.
  void tellFailure(const char *text, const std::exception *error);

  Ui &ui_;
  const EncoderLibrary &library_;
  std::string reason_;
  int32_t width_ = 0;  // the stream's frame size, once known
  int32_t height_ = 0;
  // Kept from frame to frame: fresh multi-megabyte buffers would cost their page faults every frame.
  std::vector<uint8_t> buffer_;
  std::array<std::vector<uint8_t>, 3> planes_;
  std::vector<uint8_t> picture_;  // decoded rows for the library's own conversion
};

}  // namespace plexwright
