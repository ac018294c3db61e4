#include "generate/targa_encoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "generate/targa_picture.h"
#include "generate/targa_pixels.h"
#include "platform/regular_file.h"

namespace plexwright {
namespace {

using Header = TargaHeader;

constexpr int kUncompressed = 2;
constexpr int kRunLength = 10;
constexpr uint8_t kTopDownOrigin = 0x20;

Header parseHeader(const uint8_t *bytes) {
  Header header;
  header.imageType = bytes[2];
  header.width = bytes[12] | (bytes[13] << 8);
  header.height = bytes[14] | (bytes[15] << 8);
  header.bitsPerPixel = bytes[16];
  return header;
}

// The step that fails for a frame this encoder cannot take: a run-length file fails its decoding, a
// 32-bit one its step to 24 bits, any other its conversion to YUV.
FrameResult failureFor(const Header &header) {
  if (header.imageType == kRunLength) return FrameResult::UncompressFailed;
  if (header.bitsPerPixel == 32 && header.imageType == kUncompressed) return FrameResult::DepthFailed;
  return FrameResult::YuvFailed;
}

// Every frame of a stream has the stream's size: another size would be encoded as garbage. When the
// library cannot tell the size, any picture up to the largest frame is taken.
bool headerUsable(const Header &header, int32_t streamWidth, int32_t streamHeight) {
  const bool knownDepth = header.bitsPerPixel == 24 || header.bitsPerPixel == 32;
  const bool knownType = header.imageType == kUncompressed || header.imageType == kRunLength;
  const bool sized = streamWidth > 0 ? header.width == streamWidth && header.height == streamHeight
                                     : header.width > 0 && header.height > 0 &&
                                           header.width * header.height <= kDefaultFramePixels;
  return knownDepth && knownType && sized;
}

int64_t fileLength(std::FILE *file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return length;
}

// Moves the bytes of a plane left by shift; the freed tail keeps what it had.
void dropLeading(std::vector<uint8_t> &plane, size_t used, size_t shift) {
  if (shift >= used) return;
  std::memmove(plane.data(), plane.data() + shift, used - shift);
}

}  // namespace

std::string frameFailureText(int32_t result, int64_t frame, const std::string &detail) {
  const char *reason = "Unknown Reason";
  switch (result) {
    case 1:
      reason = "Couldn't open source file";
      break;
    case 2:
      reason = "Failed to uncompress source file";
      break;
    case 3:
      reason = "Failed to convert source file from 32bit to 24bit";
      break;
    case 4:
      reason = "Failed to convert targa buffer to YUV";
      break;
    case 5:
      reason = "Failed to add YUV Frame to MPEG stream";
      break;
    default:
      break;
  }
  return "Addition of frame " + std::to_string(frame) + " to stream failed: " + reason + ".\r\n" +
         (detail.empty() ? std::string() : detail + "\r\n") + "Stopping Process.\r\n";
}

void TargaEncoder::tellFailure(const char *text, const std::exception *error) {
  reason_ = error ? error->what() : "";
  ui_.tell(reason_.empty() ? std::string(text) : text + reason_);
}

int TargaEncoder::Create(const std::string &path) {
  reason_.clear();
  try {
    library_.create(path.c_str());
  } catch (const std::exception &error) {
    tellFailure(kCreateException, &error);
    return 0;
  } catch (...) {
    tellFailure(kCreateException, nullptr);
    return 0;
  }
  int32_t width = 0;
  int32_t height = 0;
  if (library_.frameSize && library_.frameSize(&width, &height) && width > 0 && height > 0) {
    width_ = width;
    height_ = height;
  }
  return 1;
}

FrameResult TargaEncoder::AddTargaFrame(const std::string &path) {
  reason_.clear();
  std::string whyNot;
  std::FILE *file = openRegularFile(path, &whyNot);
  if (!file) {
    reason_ = path + ": " + whyNot;
    ui_.tell(kSourceOpenFailed + whyNot);
    return FrameResult::OpenFailed;
  }
  uint8_t headerBytes[kTargaHeaderSize] = {};
  size_t headerRead = std::fread(headerBytes, 1, sizeof headerBytes, file);
  const int64_t length = fileLength(file);
  const Header header = parseHeader(headerBytes);
  if (headerRead < kTargaHeaderSize || length < 0 || !headerUsable(header, width_, height_)) {
    std::fclose(file);
    return failureFor(header);
  }

  // The picture: the header and width x height pixels. What follows it (a file footer, an extension
  // area) is not image data.
  const size_t expected =
      static_cast<size_t>(header.bitsPerPixel / 8 * header.width * header.height) + kTargaHeaderSize;
  // Bytes past twice a frame (worst-case run-length packets and a trailer) cannot be pixels of it.
  const int64_t usable = std::min<int64_t>(length, 2 * static_cast<int64_t>(expected) + 65536);
  std::vector<uint8_t> &buffer = buffer_;
  const size_t bufferSize = std::max(expected, static_cast<size_t>(usable));
  if (library_.addPicture && width_ > 0) {
    // Only the bytes read are looked at: the buffer keeps its size and is not cleared.
    if (buffer.size() < bufferSize) buffer.resize(bufferSize);
    const size_t read = std::fread(buffer.data(), 1, bufferSize, file);
    std::fclose(file);
    return sendPicture(header, read);
  }
  buffer.assign(bufferSize, 0);
  size_t dataLength = std::fread(buffer.data(), 1, buffer.size(), file);  // from the start, header included
  std::fclose(file);
  dropImageId(buffer, dataLength);
  size_t capacity = expected;
  if (header.imageType == kUncompressed) {
    // A short file would leave the top of the picture black or, in a sequence, another frame's
    // rows; a 32-bit file may lack only the last pixel's alpha byte.
    if (dataLength + (header.bitsPerPixel == 32 ? 1 : 0) < expected) return failureFor(header);
    dataLength = std::min(dataLength, capacity);
  } else if (!runLengthDecode(buffer, dataLength, capacity, header.bitsPerPixel) || capacity != expected) {
    // Packets that stop before the picture is whole would shift its rows.
    return FrameResult::UncompressFailed;
  }
  if (header.bitsPerPixel == 32) {
    if (!convert32To24(buffer, dataLength)) return FrameResult::DepthFailed;
    capacity = dataLength;
  }
  // The encoder takes rows bottom-up, as Targa stores them unless the header says otherwise.
  if (headerBytes[17] & kTopDownOrigin)
    flipRows(buffer, capacity, static_cast<int>(header.width), static_cast<int>(header.height));

  // The library reads a whole frame of the stream's size from each plane, whatever this file held.
  const size_t frameBytes =
      static_cast<size_t>(3 * (width_ > 0 ? int64_t{width_} * height_ : 0)) + kTargaHeaderSize;
  const size_t planeSize = std::max(capacity, frameBytes);
  std::array<std::vector<uint8_t>, 3> &planes = planes_;
  for (auto &plane : planes) plane.assign(planeSize, 0);
  std::array<uint8_t *, 3> pointers = {planes[0].data(), planes[1].data(), planes[2].data()};
  try {
    library_.convertTgaBufferToYuv(buffer.data(), pointers.data(), static_cast<int32_t>(capacity));
  } catch (const std::exception &error) {
    tellFailure(kConvertException, &error);
    return FrameResult::YuvFailed;
  } catch (...) {
    tellFailure(kConvertException, nullptr);
    return FrameResult::YuvFailed;
  }
  const size_t bytesPerPixel = buffer[16] / 8;
  dropLeading(planes[0], capacity, 2 * bytesPerPixel);
  dropLeading(planes[1], capacity, bytesPerPixel);
  dropLeading(planes[2], capacity, bytesPerPixel);

  while (!library_.isReady()) {
  }
  try {
    library_.addFrame(pointers.data());
  } catch (const std::exception &error) {
    // A full disk shows here: the library's text carries the system's reason.
    tellFailure(kAddException, &error);
    return FrameResult::AddFailed;
  } catch (...) {
    tellFailure(kAddException, nullptr);
    return FrameResult::AddFailed;
  }
  return FrameResult::Added;
}

FrameResult TargaEncoder::sendPicture(const TargaHeader &header, size_t length) {
  const uint8_t *bytes = buffer_.data();
  // The image ID stands between the header and the pixels.
  const size_t pixelsAt = std::min(length, kTargaHeaderSize + (length > kTargaHeaderSize ? bytes[0] : 0));
  const auto pixels = static_cast<size_t>(header.width * header.height);
  const size_t rowBytes = static_cast<size_t>(header.width) * 3;
  picture_.resize(pixels * 3);
  const PictureDecode decoded = decodeTargaPicture(bytes + pixelsAt, length - pixelsAt, header.imageType == kRunLength,
                                                   header.bitsPerPixel / 8, pixels, picture_.data());
  if (decoded == PictureDecode::RunLengthFailed) return FrameResult::UncompressFailed;
  if (decoded == PictureDecode::Short) return failureFor(header);
  // Targa stores rows bottom-up unless the descriptor says otherwise; the library walks them top-down.
  const bool topDown = (bytes[17] & kTopDownOrigin) != 0;
  const uint8_t *topRow = topDown ? picture_.data() : picture_.data() + (pixels * 3 - rowBytes);
  const auto stride = static_cast<int32_t>(topDown ? rowBytes : -static_cast<ptrdiff_t>(rowBytes));

  while (!library_.isReady()) {
  }
  try {
    library_.addPicture(topRow, stride);
  } catch (const std::exception &error) {
    tellFailure(kAddException, &error);
    return FrameResult::AddFailed;
  } catch (...) {
    tellFailure(kAddException, nullptr);
    return FrameResult::AddFailed;
  }
  return FrameResult::Added;
}

int TargaEncoder::Close() {
  reason_.clear();
  try {
    library_.close();
  } catch (const std::exception &error) {
    tellFailure(kCloseException, &error);
    return 0;
  } catch (...) {
    tellFailure(kCloseException, nullptr);
    return 0;
  }
  return 1;
}

}  // namespace plexwright
