// Finds the access units of an elementary stream as its bytes arrive: the pictures of MPEG-1 and
// MPEG-2 video (ISO/IEC 13818-2 6.2) and the frames of MPEG audio (ISO/IEC 11172-3, 13818-3) and AC-3
// (ATSC A/52 5.3), with what the buffer model needs from their headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tscheck {

struct VideoSequence {
  bool mpeg2 = false;
  int width = 0, height = 0;
  int profileLevel = 0;       // profile_and_level_indication, 0 for MPEG-1
  int64_t bitRate = 0;        // bit/s from the headers
  int64_t vbvBufferSize = 0;  // units of 16 384 bits
  double framePeriod = 0;     // ticks
  bool progressive = false;
};

class AccessUnitListener {
 public:
  virtual ~AccessUnitListener() = default;
  // An access unit starts at `start`; `anchor` is where its picture start code or frame header is, the
  // byte a PES time stamp must precede to belong to it. Offsets count the elementary stream's bytes.
  virtual void accessUnit(int64_t start, int64_t anchor) = 0;
  // The duration (ticks) of the access unit started last, once known, and its vbv_delay (90 kHz) if any.
  virtual void unitDuration(double ticks) = 0;
  virtual void vbvDelay(uint32_t value) { (void)value; }
  virtual void sequence(const VideoSequence &seq) { (void)seq; }
};

class VideoScanner {
 public:
  explicit VideoScanner(AccessUnitListener &l) : listener_(l) {}
  void scan(const uint8_t *data, size_t size, int64_t offset);
  const VideoSequence &sequenceInfo() const { return seq_; }

 private:
  static size_t nextPrefixEnd(const uint8_t *data, size_t from, size_t size);
  void startCode(int code, int64_t at);
  void headerComplete();
  AccessUnitListener &listener_;
  uint32_t window_ = 0xFFFFFFFF;
  int code_ = -1;  // start code whose header bytes are being collected
  uint8_t header_[8] = {};
  int have_ = 0, need_ = 0;
  int64_t pendingStart_ = -1;  // a sequence or GOP header since the last picture
  VideoSequence seq_;
  bool haveSequence_ = false;
};

class AudioScanner {
 public:
  AudioScanner(AccessUnitListener &l, bool ac3) : listener_(l), ac3_(ac3) {}
  void scan(const uint8_t *data, size_t size, int64_t offset);
  std::string description() const;

 private:
  // Frame size in bytes and duration in ticks of the header in history_, or false.
  bool readHeader(int &size, double &ticks);
  AccessUnitListener &listener_;
  bool ac3_;
  uint8_t history_[6] = {};
  int have_ = 0;
  int64_t expect_ = -1;  // offset of the next frame header while in step
  int layer_ = 0, sampleRate_ = 0, bitRate_ = 0;
};

}  // namespace tscheck
