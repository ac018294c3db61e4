#include "mpeg2_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstring>

#include "pixenc.h"
#include "stream_format.h"

namespace pixenc {
namespace {

constexpr size_t kFileBufferBytes = 1 << 20;
constexpr int kSceneCutNever = 1000000000;
constexpr int kNonLinearQmax = 28;
// While the stream is in danger of underflowing, lmax goes a little above any lambda the rate
// control gives (it stops at FF_LAMBDA_MAX, 32767), so libavcodec's own retry of a picture that
// would underflow the buffer, at a coarser quantiser, is not cut off, yet ends after a few steps
// past it. lmax is read afresh for every picture, by the rate control and by the retry, both on the
// main context.
constexpr int kLambdaLimitInDanger = 35000;
// While a GOP is held at the ceiling, an I picture's quantiser is not taken finer than the P
// pictures' (libavcodec's lmin for an I picture is lmin times |i_quant_factor|, 0.8 by default).
constexpr float kIntraAtCeilingFactor = -1.0f;
constexpr uint8_t kSequenceEndCode[] = {0x00, 0x00, 0x01, 0xB7};
constexpr size_t kSequenceHeaderBytes = 8;  // start code, sizes, aspect and frame rate codes

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void setPrivateOption(AVCodecContext *c, const char *name, int64_t value) {
  int rc = av_opt_set_int(c->priv_data, name, value, 0);
  if (rc < 0)
    throw PixencError(std::string("pixenc: the MPEG-2 encoder refused ") + name + ": " + avError(rc));
}

void configure(AVCodecContext *c, const EncoderSettings &s) {
  Rational rate = frameRateOf(s.frameRateCode);
  Rational sar = sampleAspectOf(s.aspectCode, s.width, s.height);
  c->width = s.width;
  c->height = s.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->framerate = AVRational{rate.num, rate.den};
  c->time_base = AVRational{rate.den, rate.num};
  c->sample_aspect_ratio = AVRational{sar.num, sar.den};
  c->gop_size = s.gopLength;
  c->max_b_frames = s.anchorDistance - 1;
  c->profile = FF_PROFILE_MPEG2_MAIN;
  c->level = mainProfileLevel(s);

  // Constant bit rate with a real VBV model, so every picture's vbv_delay is filled in.
  int64_t bitRate = codedBitRate(s);
  int64_t buffer = vbvBufferBits(s);
  c->bit_rate = bitRate;
  c->rc_min_rate = bitRate;
  c->rc_max_rate = bitRate;
  c->rc_buffer_size = static_cast<int>(buffer);
  // The program starts the multiplex of an encoded stream from a full decoder buffer, so the encoder
  // starts from one too: the pictures' vbv_delay values then match the multiplexer's schedule.
  c->rc_initial_buffer_occupancy = static_cast<int>(buffer);

  if (!s.progressive) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  c->color_primaries = static_cast<AVColorPrimaries>(signalledPrimaries(s));
  c->color_trc = static_cast<AVColorTransferCharacteristic>(signalledTransfer(s));
  c->colorspace = static_cast<AVColorSpace>(signalledMatrix(s));
  c->color_range = AVCOL_RANGE_MPEG;

  c->thread_count = kEncoderThreads;
  c->thread_type = FF_THREAD_SLICE;

  setPrivateOption(c, "video_format", s.videoFormat);
  setPrivateOption(c, "seq_disp_ext", 1);
  // The non-linear quantiser scale reaches coarser steps (88 against 62), so busy pictures at low
  // rates still fit the VBV buffer; libavcodec takes it up to qscale 28.
  setPrivateOption(c, "non_linear_quant", 1);
  c->qmax = kNonLinearQmax;
  // The GOP length is the settings', not one a scene change would choose.
  setPrivateOption(c, "sc_threshold", kSceneCutNever);
}

// What the first two pictures cost as an I and a P picture at the coarsest quantiser the rate
// control chooses: coded once, on a context of its own, before the stream's first picture is sent.
// Zeros when it cannot be told.
struct ProbedCost {
  int64_t intraBits = 0;
  int64_t predictedBits = 0;
};

ProbedCost probeAtCeiling(const EncoderSettings &s, const AVFrame *first, const AVFrame *second) {
  const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  AVCodecContext *c = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame *frames[2] = {av_frame_clone(first), av_frame_clone(second)};
  AVPacket *packet = av_packet_alloc();
  ProbedCost cost;
  try {
    if (!c || !frames[0] || !frames[1] || !packet) throw PixencError("pixenc: out of memory");
    configure(c, s);
    c->bit_rate = c->rc_min_rate = c->rc_max_rate = 0;
    c->rc_buffer_size = c->rc_initial_buffer_occupancy = 0;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * kNonLinearQmax;
    bool open = avcodec_open2(c, codec, nullptr) >= 0;
    int64_t *bits[2] = {&cost.intraBits, &cost.predictedBits};
    int received = 0;
    for (int i = 0; open && i <= 2; ++i) {
      if (i < 2) {
        frames[i]->pts = i;
        frames[i]->quality = c->global_quality;
      }
      if (avcodec_send_frame(c, i < 2 ? frames[i] : nullptr) < 0) break;
      while (avcodec_receive_packet(c, packet) >= 0) {
        if (received < 2) *bits[received++] = static_cast<int64_t>(packet->size) * 8;
        av_packet_unref(packet);
      }
    }
    if (received < 2) cost = ProbedCost{};
  } catch (const PixencError &) {
    cost = ProbedCost{};
  }
  av_packet_free(&packet);
  av_frame_free(&frames[0]);
  av_frame_free(&frames[1]);
  avcodec_free_context(&c);
  return cost;
}

RateGuardSetup rateGuardSetup(const EncoderSettings &s) {
  Rational rate = frameRateOf(s.frameRateCode);
  RateGuardSetup setup;
  setup.bufferBits = vbvBufferBits(s);
  setup.bitsPerPicture = static_cast<double>(codedBitRate(s)) * rate.den / rate.num;
  setup.ceilingQscale = kNonLinearQmax;
  setup.gopLength = s.gopLength;
  setup.anchorDistance = s.anchorDistance;
  return setup;
}

PictureType pictureTypeOf(int avPictureType) {
  switch (avPictureType) {
    case AV_PICTURE_TYPE_I: return PictureType::Intra;
    case AV_PICTURE_TYPE_P: return PictureType::Predicted;
    case AV_PICTURE_TYPE_B: return PictureType::Bidirectional;
    default: return PictureType::Other;
  }
}

}  // namespace

Mpeg2Encoder::Mpeg2Encoder(const EncoderSettings &settings, const std::string &path)
    : settings_(settings),
      path_(path),
      guard_(rateGuardSetup(settings)),
      cutWatch_(settings.gopLength, settings.anchorDistance) {
  const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  if (!codec) throw PixencError("pixenc: libavcodec has no MPEG-2 video encoder");
  context_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  if (!context_ || !packet_) {
    abandon();
    throw PixencError("pixenc: out of memory opening the MPEG-2 encoder");
  }
  try {
    configure(context_, settings_);
  } catch (...) {
    abandon();
    throw;
  }
  int64_t lmax = 0;
  if (av_opt_get_int(context_->priv_data, "lmax", 0, &lmax) < 0) {
    abandon();
    throw PixencError("pixenc: the MPEG-2 encoder has no lmax option");
  }
  usualLambdaLimit_ = lmax;
  int64_t lmin = 0;
  if (av_opt_get_int(context_->priv_data, "lmin", 0, &lmin) < 0) {
    abandon();
    throw PixencError("pixenc: the MPEG-2 encoder has no lmin option");
  }
  usualLambdaMinimum_ = lmin;
  usualIntraFactor_ = context_->i_quant_factor;
  int rc = avcodec_open2(context_, codec, nullptr);
  if (rc < 0) {
    abandon();
    throw PixencError("pixenc: the MPEG-2 encoder does not take these settings: " + avError(rc));
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    std::string reason = std::strerror(errno);
    abandon();
    throw PixencError("pixenc: cannot write the stream file " + path + ": " + reason);
  }
  std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes);
}

Mpeg2Encoder::~Mpeg2Encoder() {
  abandon();
}

AVFrame *Mpeg2Encoder::newFrame() const {
  AVFrame *frame = av_frame_alloc();
  if (!frame) throw PixencError("pixenc: out of memory for a picture");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = settings_.width;
  frame->height = settings_.height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    throw PixencError("pixenc: out of memory for a picture");
  }
  frame->interlaced_frame = settings_.progressive ? 0 : 1;
  frame->top_field_first = settings_.progressive ? 0 : (settings_.topFieldFirst ? 1 : 0);
  frame->color_range = AVCOL_RANGE_MPEG;
  return frame;
}

void Mpeg2Encoder::encode(AVFrame *frame) {
  frame->pts = nextPts_++;
  double activity = lumaActivity(frame->data[0], frame->linesize[0], frame->width, frame->height,
                                 settings_.progressive ? 1 : 2);
  bool cut = cutWatch_.busierCut(frame->pts, activity);
  if (held_) {
    try {
      probeHeldAndSubmit(frame);
    } catch (...) {
      av_frame_free(&frame);
      throw;
    }
  }
  if (frame->pts == 0 || cut) {
    // The first picture, and one far busier than those before it (a cut), wait for the next, so
    // both can be probed before either is sent.
    held_ = frame;
    return;
  }
  submit(frame);
}

void Mpeg2Encoder::probeHeldAndSubmit(AVFrame *next) {
  AVFrame *held = held_;
  held_ = nullptr;
  ProbedCost cost = probeAtCeiling(settings_, held, next);
  auto intra = static_cast<double>(cost.intraBits);
  auto predicted = static_cast<double>(cost.predictedBits);
  // Busy from the start, or cut to busy material on an I picture: that picture is not to take most
  // of the buffer (the rate control would spend nearly all of it there, before a P and a B picture
  // show what the rest will cost), so the GOP gets no finer a quantiser than the ceiling.
  if (held->pts == 0 ? guard_.firstPicturesProbed(intra, predicted) : guard_.cutProbed(intra, predicted))
    holdAtCeilingForAGop();
  submit(held);
}

void Mpeg2Encoder::holdAtCeilingForAGop() {
  setPrivateOption(context_, "lmin", FF_QP2LAMBDA * kNonLinearQmax);
  context_->i_quant_factor = kIntraAtCeilingFactor;
  gopHeld_ = true;
  picturesCoded_ = 0;
}

void Mpeg2Encoder::submit(AVFrame *frame) {
  smoother_.smooth(frame, guard_.passesForPicture(frame->pts), !settings_.progressive);
  int64_t lambdaLimit = guard_.engaged() ? kLambdaLimitInDanger : usualLambdaLimit_;
  if (lambdaLimit != lambdaLimit_) {
    setPrivateOption(context_, "lmax", lambdaLimit);
    lambdaLimit_ = lambdaLimit;
  }
  if (lambdaLimit == kLambdaLimitInDanger) ++coarserPictures_;
  int rc = avcodec_send_frame(context_, frame);
  av_frame_free(&frame);
  if (rc < 0) throw PixencError("pixenc: the MPEG-2 encoder failed on a picture: " + avError(rc));
  writePackets();
}

void Mpeg2Encoder::finish() {
  if (!file_) throw PixencError("pixenc: the stream is already closed");
  try {
    if (held_) {
      AVFrame *held = held_;
      held_ = nullptr;
      submit(held);
    }
    int rc = avcodec_send_frame(context_, nullptr);
    if (rc < 0) throw PixencError("pixenc: the MPEG-2 encoder failed to flush: " + avError(rc));
    writePackets();
    writeBytes(kSequenceEndCode, sizeof kSequenceEndCode);
    if (coarserPictures_ > 0)
      std::fprintf(stderr, "pixenc: %lld of %lld pictures coded coarser to hold the bit rate (%lld smoothed)\n",
                   static_cast<long long>(coarserPictures_), static_cast<long long>(nextPts_),
                   static_cast<long long>(guard_.smoothedPictures()));
  } catch (...) {
    abandon();
    throw;
  }
  std::FILE *file = file_;
  file_ = nullptr;
  bool written = std::fflush(file) == 0;
  std::string reason = written ? std::string() : std::strerror(errno);
  written = std::fclose(file) == 0 && written;
  if (reason.empty() && !written) reason = std::strerror(errno);
  abandon();
  if (!written) throw PixencError("pixenc: cannot complete the stream file " + path_ + ": " + reason);
}

void Mpeg2Encoder::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&held_);
  avcodec_free_context(&context_);
}

void Mpeg2Encoder::writePackets() {
  while (true) {
    int rc = avcodec_receive_packet(context_, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    if (rc < 0) throw PixencError("pixenc: the MPEG-2 encoder failed: " + avError(rc));
    const uint8_t *data = packet_->data;
    size_t size = static_cast<size_t>(packet_->size);
    reportToGuard();
    if (size >= kSequenceHeaderBytes && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xB3) {
      // libavcodec picks the aspect code nearest to the sample aspect, and where two codes give the
      // same shape (square samples on a 16:9 picture) it takes the later one: write the asked code.
      uint8_t header[kSequenceHeaderBytes];
      std::memcpy(header, data, sizeof header);
      header[7] = static_cast<uint8_t>(settings_.aspectCode << 4 | (header[7] & 0x0F));
      writeBytes(header, sizeof header);
      data += sizeof header;
      size -= sizeof header;
    }
    writeBytes(data, size);
    av_packet_unref(packet_);
  }
}

void Mpeg2Encoder::reportToGuard() {
  // The quality side data: the picture's lambda (32 bits, little-endian), then its picture type.
  size_t statsSize = 0;
  const uint8_t *stats = av_packet_get_side_data(packet_, AV_PKT_DATA_QUALITY_STATS, &statsSize);
  int lambda = 0;
  PictureType type = PictureType::Other;
  if (stats && statsSize >= 5) {
    lambda = static_cast<int>(stats[0] | stats[1] << 8 | stats[2] << 16 | static_cast<uint32_t>(stats[3]) << 24);
    type = pictureTypeOf(stats[4]);
  }
  guard_.pictureCoded(packet_->pts, static_cast<int64_t>(packet_->size) * 8, type, lambda);
  if (gopHeld_ && ++picturesCoded_ >= settings_.gopLength) {
    setPrivateOption(context_, "lmin", usualLambdaMinimum_);
    context_->i_quant_factor = usualIntraFactor_;
    gopHeld_ = false;
  }
}

void Mpeg2Encoder::writeBytes(const uint8_t *data, size_t size) {
  if (std::fwrite(data, 1, size, file_) != size)
    throw PixencError("pixenc: cannot write the stream file " + path_ + ": " + std::strerror(errno));
}

}  // namespace pixenc
