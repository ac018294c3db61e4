/*
 * Runs the scanner over each packet's elementary stream bytes; its callbacks append notes to the
 * caller's vectors in the order they come.
 */
#include "video_prescan.h"

namespace tscheck {

void VideoPrescan::packet(const uint8_t *p, std::vector<ScanNote> &notes, std::vector<VideoSequence> &sequences) {
  PayloadPart part;
  if (!split_.next(p, part)) return;
  int es = part.es();
  if (es <= 0) return;
  // Set before the scan, since the callbacks write through these pointers.
  notes_ = &notes;
  sequences_ = &sequences;
  scanner_.scan(p + part.at + part.header, static_cast<size_t>(es), esIn_);
  esIn_ += es;
}

void VideoPrescan::accessUnit(int64_t start, int64_t anchor) {
  notes_->push_back({ScanNote::Kind::AccessUnit, start, anchor, 0});
}

void VideoPrescan::unitDuration(double ticks) {
  notes_->push_back({ScanNote::Kind::Duration, 0, 0, ticks});
}

void VideoPrescan::vbvDelay(uint32_t value) {
  notes_->push_back({ScanNote::Kind::VbvDelay, int64_t(value), 0, 0});
}

void VideoPrescan::sequence(const VideoSequence &seq) {
  // The size before the push is the index the new header gets.
  notes_->push_back({ScanNote::Kind::Sequence, int64_t(sequences_->size()), 0, 0});
  sequences_->push_back(seq);
}

}  // namespace tscheck
