// Fuzzer bytes as one frame of a Targa sequence. The first two bytes give the stream's frame size
// (0: the library cannot tell) and, in bit 6 of the first, whether the library takes decoded rows
// (MPGStreamAddPicture, every row touched) instead of planes; the rest is the Targa file that AddTargaFrame reads, decodes and
// hands to an encoder library stand-in which touches every byte it is given, as the real one does:
// the whole buffer on conversion, a frame of the stream's size from each plane when the frame is
// added. A frame that is added must be a whole picture of the stream's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_file_input.h"
#include "generate/encoder_library.h"
#include "generate/targa_encoder.h"
#include "platform/scripted_ui.h"

namespace {

[[noreturn]] void fail(const char *what, long long value) {
  std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

int32_t streamWidth = 0;
int32_t streamHeight = 0;
int32_t convertedLength = -1;
volatile uint8_t sink = 0;

bool create(const char *) {
  return true;
}

void convert(const uint8_t *targa, uint8_t **planes, int32_t length) {
  convertedLength = length;
  for (int32_t i = 0; i < length; ++i) {
    sink = sink + targa[i];
    for (int p = 0; p < 3; ++p) planes[p][i] = targa[i];
  }
}

bool isReady() {
  return true;
}

void addFrame(uint8_t **planes) {
  const size_t luma = static_cast<size_t>(streamWidth) * streamHeight;
  for (size_t i = 0; i < luma; ++i) sink = sink + planes[0][i];
  for (size_t i = 0; i < luma / 2; ++i) sink = sink + planes[1][i] + planes[2][i];
}

int32_t picturesAdded = 0;

void addPicture(const uint8_t *topRow, int32_t stride) {
  for (int32_t row = 0; row < streamHeight; ++row)
    for (int32_t i = 0; i < streamWidth * 3; ++i) sink = sink + topRow[static_cast<ptrdiff_t>(row) * stride + i];
  ++picturesAdded;
}

void close() {}

bool frameSize(int32_t *width, int32_t *height) {
  if (streamWidth <= 0) return false;
  *width = streamWidth;
  *height = streamHeight;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Small sizes, so that whole frames are within reach; 0 leaves the size unknown.
  streamWidth = data[0] & 0x3F;
  streamHeight = streamWidth == 0 ? 0 : (data[1] & 0x3F) + 1;
  fuzzing::writeInput(data + 2, size - 2);

  const bool rows = (data[0] & 0x40) != 0;
  plexwright::ScriptedUi ui;
  const plexwright::EncoderLibrary library{create,    convert,   isReady, addFrame,
                                           close,     frameSize, rows ? addPicture : nullptr};
  plexwright::TargaEncoder encoder(ui, library);
  if (encoder.Create(fuzzing::outputPath()) != 1) fail("the stand-in's create failed", 0);
  convertedLength = -1;
  picturesAdded = 0;
  const plexwright::FrameResult result = encoder.AddTargaFrame(fuzzing::inputPath());
  if (result != plexwright::FrameResult::Added) return 0;
  if (size - 2 < 18) fail("a frame without a whole header was added, size", static_cast<long long>(size));
  const int width = data[2 + 12] | data[2 + 13] << 8;
  const int height = data[2 + 14] | data[2 + 15] << 8;
  if (width == 0 || height == 0) fail("a picture without pixels was added, width", width);
  if (streamWidth > 0 && (width != streamWidth || height != streamHeight))
    fail("a frame of another size than the stream's was added, width", width);
  if (rows && streamWidth > 0) {
    if (picturesAdded != 1 || convertedLength != -1) fail("the rows did not go to the library, pictures", picturesAdded);
  } else if (convertedLength != 18 + 3 * width * height) {
    fail("the converted buffer is no whole picture", convertedLength);
  }
  return 0;
}
