// Fuzzer bytes as a file to inspect: written to a temporary file and analysed through the real
// mapped-file path (kind detection, then the video or audio analysis). The results must be
// consistent with the kind, and reading them (format row, frame rate) must not fail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_file_input.h"
#include "inspect/detect_kind.h"
#include "inspect/mapped_file.h"
#include "inspect/stream_info.h"
#include "inspect/video_format.h"
#include "platform/scripted_ui.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void checkVideo(const plexwright::VideoInfo &video) {
  plexwright::ScriptedUi ui;
  const float fps = video.FrameRateFps(ui);
  if (!(fps > 0 && fps <= 60)) fail("frame rate out of range");
  const int format = plexwright::ClassifyFormat(video);
  if (format < 0 || format > plexwright::kVideoFormatCount) fail("format index out of range");
  if (format != video.format) fail("format differs from the classification of the fields");
  if (video.frameRateCode < 0 || video.frameRateCode > 9) fail("frame rate code out of range");
  if (video.aspect < 0 || video.aspect > 5) fail("aspect out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzing::writeInput(data, size);
  plexwright::StreamInfo info;
  const plexwright::StreamKind kind = info.Analyse(fuzzing::inputPath());
  if (size == 0) {
    if (kind != plexwright::StreamKind::kUnrecognised || info.IsFileOpen()) fail("empty file recognised");
    return 0;
  }
  if (info.Size() != size) fail("size differs from the file's");
  const plexwright::ElementInfo *element = info.FirstElement();
  switch (kind) {
    case plexwright::StreamKind::kMpeg2Video:
      if (!element || !element->AsVideo()) fail("video without a video record");
      checkVideo(*element->AsVideo());
      break;
    case plexwright::StreamKind::kMpegAudio:
    case plexwright::StreamKind::kAc3:
      if (!element || !element->AsAudio()) fail("audio without an audio record");
      break;
    default:
      if (element) fail("record for a kind without one");
      break;
  }

  // The same file once more through a fresh mapping, byte by byte from its end, so that the window
  // moves backwards across the whole file.
  plexwright::MappedFile file;
  if (!file.Open(fuzzing::inputPath())) fail("file did not open a second time");
  if (plexwright::DetectKind(file) != kind) fail("kind differs on a second detection");
  for (uint64_t offset = size; offset-- > 0;) {
    const uint8_t *byte = file.ByteAt(offset);
    if (!byte || *byte != data[offset]) fail("mapped byte differs from the file");
  }
  if (file.ByteAt(size) != nullptr) fail("byte past the end");
  uint64_t available = 0;
  const uint8_t *block = file.ReadBlock(size / 2, size, available);
  if (!block || available != size - size / 2) fail("block at the middle has the wrong length");
  return 0;
}
