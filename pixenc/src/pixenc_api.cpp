// The C entry points: one stream at a time, kept here between calls.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "colour_conversion.h"
#include "convert_worker.h"
#include "encode_worker.h"
#include "encoder_settings.h"
#include "frame_layout.h"
#include "pixenc.h"
#include "settings_path.h"
#include "stream_format.h"

static_assert(sizeof(MPG_PARMS) == 8, "MPG_PARMS is 8 bytes");

namespace pixenc {
namespace {

constexpr int kTargaHeaderBytes = 18;

std::unique_ptr<EncodeWorker> &openStream() {
  static std::unique_ptr<EncodeWorker> stream;
  return stream;
}

// The open stream's converting thread, started by its first MPGStreamAddPicture.
std::unique_ptr<ConvertWorker> &converter() {
  static std::unique_ptr<ConvertWorker> worker;
  return worker;
}

// Drops the open stream: the encoder stops first, so a conversion waiting for its room ends too.
void abandonStream() {
  if (auto &stream = openStream()) stream->abandon();
  converter().reset();
  openStream().reset();
}

// The matrix of the open stream; without one, the size in the buffer's own Targa header decides.
ColourMatrix conversionMatrix(const uint8_t *targa, int32_t length) {
  if (const auto &stream = openStream()) return colourMatrixForHeight(stream->settings().height);
  if (length >= kTargaHeaderBytes) return colourMatrixForHeight(targa[14] | targa[15] << 8);
  return ColourMatrix::Bt709;
}

// glibc maps every block above its mapping threshold on pages of its own, each at the same offset
// in its page. libavcodec's motion search reads the picture being coded and its reference at the
// same place of two such pictures, where the loads collide in the cache: the encoder then needs a
// third more time. Freeing one mapped block raises the threshold above that block's size, so the
// encoder's pictures, allocated when it opens and on its first pictures, come from the heap instead.
void keepPicturesOffSeparateMappings() {
  constexpr size_t kLargerThanAPicture = size_t{16} << 20;
  void *volatile block = std::malloc(kLargerThanAPicture);
  std::free(block);
}

// Every failure leaves as PixencError, whatever raised it inside (allocation, threads).
template <typename Call>
auto reportingFailures(Call call) {
  try {
    return call();
  } catch (const PixencError &) {
    throw;
  } catch (const std::exception &e) {
    throw PixencError(std::string("pixenc: ") + e.what());
  }
}

AVFrame *uprightFrame(EncodeWorker &stream, uint8_t **planes) {
  const EncoderSettings &s = stream.settings();
  AVFrame *frame = stream.newFrame();
  copyRowsUpright(planes[0], s.width, s.height, {frame->data[0], frame->linesize[0]});
  for (int p = 1; p <= 2; ++p)
    halveChromaUpright(planes[p], s.width / 2, s.height, !s.progressive,
                       {frame->data[p], frame->linesize[p]});
  return frame;
}

}  // namespace
}  // namespace pixenc

using namespace pixenc;

bool MPGStreamCreate(MPG_PARMS, const char *path) {
  return reportingFailures([path] {
    if (!path || !*path) throw PixencError("pixenc: no stream file name given");
    abandonStream();
    EncoderSettings settings = readEncoderSettings(settingsFilePath());
    keepPicturesOffSeparateMappings();
    // libavcodec's own notices would only clutter the caller's terminal; its errors still show.
    av_log_set_level(AV_LOG_ERROR);
    openStream() = std::make_unique<EncodeWorker>(std::make_unique<Mpeg2Encoder>(settings, path));
    return true;
  });
}

void ConvertTgaBufferToYuv(const uint8_t *targa, uint8_t **planes, int32_t length) {
  if (length < 0) throw PixencError("pixenc: negative Targa buffer length");
  if (!targa || !planes || !planes[0] || !planes[1] || !planes[2])
    throw PixencError("pixenc: no Targa buffer or planes given");
  convertBgrToYcbcr(targa, length, planes[0], planes[1], planes[2], conversionMatrix(targa, length));
}

bool MPGStreamIsReady() {
  try {
    if (auto &worker = converter()) {
      worker->waitForRoom();
    } else if (auto &stream = openStream()) {
      stream->waitForRoom();
    }
  } catch (const std::exception &) {
    // Nothing to wait for after all; the next MPGStreamAddFrame reports what went wrong.
  }
  return true;
}

void MPGStreamAddFrame(uint8_t **planes) {
  reportingFailures([planes] {
    auto &stream = openStream();
    if (!stream) throw PixencError("pixenc: no stream is open");
    if (!planes || !planes[0] || !planes[1] || !planes[2]) throw PixencError("pixenc: no planes given");
    if (auto &worker = converter()) worker->drain();  // pictures keep their order
    stream->add(uprightFrame(*stream, planes));
  });
}

void MPGStreamAddPicture(const uint8_t *topRow, int32_t stride) {
  reportingFailures([topRow, stride] {
    auto &stream = openStream();
    if (!stream) throw PixencError("pixenc: no stream is open");
    if (!topRow) throw PixencError("pixenc: no pixels given");
    if (std::abs(int64_t{stride}) < int64_t{stream->settings().width} * 3)
      throw PixencError("pixenc: rows of " + std::to_string(stride) + " bytes cannot hold the picture's width");
    auto &worker = converter();
    if (!worker) worker = std::make_unique<ConvertWorker>(*stream);
    worker->add(topRow, stride);
  });
}

void MPGStreamClose() {
  reportingFailures([] {
    if (!openStream()) throw PixencError("pixenc: no stream is open");
    std::string failure;
    if (auto &worker = converter()) {
      try {
        worker->drain();
      } catch (const std::exception &e) {
        failure = e.what();
        openStream()->abandon();
      }
      worker.reset();
    }
    std::unique_ptr<EncodeWorker> stream = std::move(openStream());
    if (!failure.empty()) throw PixencError(failure);
    stream->finish();
  });
}

bool MPGStreamFrameSize(int32_t *width, int32_t *height) {
  const auto &stream = openStream();
  if (!stream) return false;
  if (width) *width = stream->settings().width;
  if (height) *height = stream->settings().height;
  return true;
}
