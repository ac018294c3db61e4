// The encoder library's calls as a table, so the Targa encoding can be tried against a stand-in.
// Each call may throw; the callers catch.
#pragma once

#include <cstdint>

namespace plexwright {

struct EncoderLibrary {
  // Opens the stream file at path with the settings of the system root's Pixenc.ini.
  bool (*create)(const char *path);
  void (*convertTgaBufferToYuv)(const uint8_t *targa, uint8_t **planes, int32_t length);
  bool (*isReady)();
  void (*addFrame)(uint8_t **planes);
  void (*close)();
  // The open stream's frame size; false when none is open.
  bool (*frameSize)(int32_t *width, int32_t *height);
  // One picture of 24-bit rows, the top row first and each next row stride bytes on; converted and
  // encoded on the library's threads. Absent (null) in a library without it: the planes are used.
  void (*addPicture)(const uint8_t *topRow, int32_t stride);
};

// libpixenc.
EncoderLibrary pixencLibrary();

}  // namespace plexwright
