// The start code scan of a video stream on its own, ahead of its buffer model (which may run in
// another thread): what the scanner finds in a packet is written down as notes, and the model acts on
// them at the point of that packet where it would have scanned it itself.
#pragma once
#include <cstdint>
#include <vector>

#include "es_scanners.h"
#include "payload_split.h"

namespace tscheck {

struct ScanNote {
  enum class Kind : uint8_t { AccessUnit, Duration, VbvDelay, Sequence };
  Kind kind;
  int64_t a;     // AccessUnit: start; VbvDelay: the value; Sequence: index in the sequence headers
  int64_t b;     // AccessUnit: anchor
  double ticks;  // Duration
};

// What the scan of one packet found: its notes, and the sequence headers they point to.
struct ScanFindings {
  const ScanNote *notes = nullptr;
  size_t count = 0;
  const VideoSequence *sequences = nullptr;
};

class VideoPrescan : private AccessUnitListener {
 public:
  VideoPrescan() : scanner_(*this) {}
  // Scans the elementary stream bytes of one packet of the stream and appends what it finds.
  void packet(const uint8_t *p, std::vector<ScanNote> &notes, std::vector<VideoSequence> &sequences);
  const VideoSequence &sequenceInfo() const { return scanner_.sequenceInfo(); }

 private:
  void accessUnit(int64_t start, int64_t anchor) override;
  void unitDuration(double ticks) override;
  void vbvDelay(uint32_t value) override;
  void sequence(const VideoSequence &seq) override;

  PayloadSplit split_;
  VideoScanner scanner_;
  int64_t esIn_ = 0;
  std::vector<ScanNote> *notes_ = nullptr;
  std::vector<VideoSequence> *sequences_ = nullptr;
};

}  // namespace tscheck
