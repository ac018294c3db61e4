// The T-STD of one elementary stream (ISO/IEC 13818-1 2.4.2): TB_n, then MB_n and EB_n for video or
// B_n for audio. Access units leave at their decoding time; an access unit that is not complete
// by then is an underflow.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "es_scanners.h"
#include "payload_split.h"
#include "results.h"
#include "transport_buffer.h"
#include "video_prescan.h"

namespace tscheck {

struct StampAnchor;

// Tracks one buffer's level: samples for the chart, peak, overflow episodes and underflows.
class BufferTrack {
 public:
  BufferTrack(int pid, BufferKind kind, int64_t size) {
    r_.pid = pid;
    r_.kind = kind;
    r_.size = size;
  }
  void level(int64_t time, double bytes, int64_t packet);
  void underflow(int64_t time, double bytes, int64_t packet);
  void setSize(int64_t size) { r_.size = size; }
  BufferResult &result() { return r_; }

 private:
  void firstEvent(int64_t time, double bytes, int64_t packet);
  BufferResult r_;
  bool over_ = false;
};

struct ModelOptions {
  int64_t ac3BufferSize;
};

class ElementaryModel : public AccessUnitListener {
 public:
  ElementaryModel(int pid, StreamKind kind, const ModelOptions &options, int64_t origin);
  // One packet of the stream at `time` (ticks from the stream's start); packetTicks is how long its
  // 188 bytes take at the transport rate; stamps places its time stamps on the time base; found is what
  // prescan() found in it (video).
  void packet(const uint8_t *p, int64_t number, int64_t time, double packetTicks, const StampAnchor &stamps,
              const ScanFindings &found);
  // The start code scan of a video stream, which runs ahead of packet() and may run in another thread
  // (nullptr for audio, which scans as its packets arrive).
  VideoPrescan *prescan() { return prescan_.get(); }
  // Bytes of this PID were lost: the access unit under way is cut where it stands.
  void lostData();
  void finish(int64_t time);
  std::string description() const;
  int64_t accessUnits() const { return units_; }
  std::vector<BufferResult> takeBuffers();

  void accessUnit(int64_t start, int64_t anchor) override;
  void unitDuration(double ticks) override;
  void sequence(const VideoSequence &seq) override;
  void vbvDelay(uint32_t value) override;

 private:
  struct Unit {
    int64_t end = -1;  // buffer position after its last byte, -1 until the next unit starts
    int64_t dts = kNoTime;
    double duration = 0;
    bool removed = false;
    double inAtRemoval = 0;
  };
  bool video() const { return kind_ == StreamKind::Video; }
  void replay(const ScanFindings &found);
  void advanceTo(int64_t time);
  void flow(int64_t time);
  void moveToElementaryBuffer(double budget, double room);
  double vbvTarget(int64_t time);
  void removeDue(int64_t time);
  void closeUnit(int64_t end);
  double bufferIn() const { return video() ? ebIn_ : delivered_; }
  double elementaryLevel() const;
  void sample(int64_t time);

  int pid_;
  StreamKind kind_;
  int64_t origin_;  // time base value of the stream's first packet
  int64_t now_ = 0, number_ = 0;
  std::unique_ptr<VideoPrescan> prescan_;  // its own allocation: another thread writes it
  std::unique_ptr<AudioScanner> audioScanner_;
  TransportBuffer tb_;
  BufferTrack tbTrack_, mbTrack_, ebTrack_;

  // Positions: payload bytes entering TB (pIn_) and leaving it (delivered_); elementary stream bytes
  // scanned (esIn_) and, for video, moved from MB to EB (ebIn_), with MB's output at mbOut_.
  double pIn_ = 0, delivered_ = 0, mbOut_ = 0, ebIn_ = 0, removedTo_ = 0;
  int64_t esIn_ = 0;
  PayloadSplit split_;
  std::deque<std::pair<double, double>> pesHeaders_;  // video: PES headers in MB (position, length)
  std::deque<Unit> units_q_;
  int64_t units_ = 0;
  // The time stamp of the last PES header, waiting for the access unit it belongs to.
  int64_t pendingStamp_ = kNoTime;
  int64_t pendingAt_ = 0;
  // Where the chunk now being scanned sits, to map elementary offsets to buffer positions.
  int64_t chunkEs_ = 0;
  double chunkP_ = 0, prevChunkEndP_ = 0;
  int64_t lastDts_ = kNoTime;
  double lastDuration_ = 0;
  int64_t leakNow_ = 0;
  // The vbv_delay method: used when the first picture gives a vbv_delay; the schedule's points.
  struct VbvPoint {
    int64_t time;      // when the end of a picture start code enters EB
    int64_t position;  // that byte's elementary stream offset
  };
  bool vbvDecided_ = false, vbvMethod_ = false;
  std::deque<VbvPoint> vbvPoints_;
  int64_t lastAnchor_ = 0;
  double vbvByteRate_ = 0;
  double rx_ = 0, rbx_ = 0;
  std::string method_;
};

}  // namespace tscheck
