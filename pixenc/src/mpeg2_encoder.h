// libavcodec's MPEG-2 video encoder, set up from the encoder settings, writing one elementary
// stream file.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "encoder_settings.h"
#include "picture_activity.h"
#include "picture_smoothing.h"
#include "rate_guard.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace pixenc {

// Slice threads of the encoder: fixed, so the same input always gives the same bytes.
inline constexpr int kEncoderThreads = 4;

class Mpeg2Encoder {
 public:
  // Opens the encoder and creates (or empties) the file; throws PixencError on failure.
  Mpeg2Encoder(const EncoderSettings &settings, const std::string &path);
  ~Mpeg2Encoder();
  Mpeg2Encoder(const Mpeg2Encoder &) = delete;
  Mpeg2Encoder &operator=(const Mpeg2Encoder &) = delete;

  const EncoderSettings &settings() const { return settings_; }

  // A picture buffer of the stream's size and format, for the caller to fill.
  AVFrame *newFrame() const;

  // Encodes one picture (taking it over) and writes what the encoder gives back; throws on failure.
  void encode(AVFrame *frame);

  // Drains the encoder, ends the stream with a sequence end code and closes the file; throws on
  // failure. The file is closed either way.
  void finish();

  // Closes the file as it stands, writing nothing more.
  void abandon();

 private:
  void submit(AVFrame *frame);
  void probeHeldAndSubmit(AVFrame *next);
  void holdAtCeilingForAGop();
  void writePackets();
  void reportToGuard();
  void writeBytes(const uint8_t *data, size_t size);

  EncoderSettings settings_;
  std::string path_;
  AVCodecContext *context_ = nullptr;
  AVPacket *packet_ = nullptr;
  std::FILE *file_ = nullptr;
  int64_t nextPts_ = 0;
  // Holds the stream in its VBV buffer where the rate control alone cannot.
  RateGuard guard_;
  int64_t usualLambdaLimit_ = 0;  // libavcodec's own lmax
  int64_t usualLambdaMinimum_ = 0;  // and lmin
  float usualIntraFactor_ = 0;     // and i_quant_factor
  bool gopHeld_ = false;            // lmin raised to the ceiling for a GOP
  int picturesCoded_ = 0;           // while it is
  AVFrame *held_ = nullptr;         // a picture to be probed, until the next comes
  // Finds I pictures much busier than the pictures before them, to be probed like the first.
  BusyCutWatch cutWatch_;
  int64_t lambdaLimit_ = 0;       // lmax in force (0 before the first picture)
  int64_t coarserPictures_ = 0;   // pictures coded while the guard allowed coarser quantisers
  PictureSmoother smoother_;
};

}  // namespace pixenc
