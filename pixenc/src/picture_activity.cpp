#include "picture_activity.h"

#include <algorithm>

namespace pixenc {

namespace {

constexpr int kRowsApart = 8;
// An I picture this many times busier than the last GOP's coded pictures, or another picture this
// many times busier than the one before it (calm material to noise is well over ten times), is
// probed at the ceiling quantiser.
constexpr double kBusierFactor = 4.0;
// Below this the picture is calm whatever came before (a cut from black).
constexpr double kLeastBusyActivity = 4.0;

uint32_t rowActivity(const uint8_t *row, const uint8_t *below, int width) {
  uint32_t sum = 0;
  for (int x = 0; x + 1 < width; ++x) {
    int across = row[x + 1] - row[x];
    int down = below[x] - row[x];
    sum += static_cast<uint32_t>((across < 0 ? -across : across) + (down < 0 ? -down : down));
  }
  return sum;
}

}  // namespace

double lumaActivity(const uint8_t *plane, ptrdiff_t stride, int width, int height, int rowStep) {
  if (width < 2 || height <= rowStep) return 0;
  uint64_t sum = 0;
  int64_t samples = 0;
  for (int y = 0; y + rowStep < height; y += kRowsApart) {
    sum += rowActivity(plane + y * stride, plane + (y + rowStep) * stride, width);
    samples += width - 1;
  }
  return samples > 0 ? static_cast<double>(sum) / (2.0 * static_cast<double>(samples)) : 0;
}

BusyCutWatch::BusyCutWatch(int gopLength, int anchorDistance)
    : gopLength_(std::max(gopLength, 1)),
      anchorDistance_(std::clamp(anchorDistance, 1, std::max(gopLength, 1))),
      recent_(static_cast<size_t>(gopLength_), 0.0) {}

bool BusyCutWatch::busierCut(int64_t pts, double activity) {
  bool busier = false;
  if (pts >= gopLength_ && pts % gopLength_ == 0 && activity >= kLeastBusyActivity) {
    double before = 0;
    for (int64_t p = pts - gopLength_; p <= pts - anchorDistance_; ++p)
      before = std::max(before, recent_[static_cast<size_t>(p % gopLength_)]);
    busier = activity > kBusierFactor * before;
  } else if (pts > 0 && pts % gopLength_ != 0 && activity >= kLeastBusyActivity) {
    // A cut on a P or B picture: the next anchor, coded ahead of the B pictures before it, would
    // otherwise take most of the buffer while they wait to be coded.
    busier = activity > kBusierFactor * recent_[static_cast<size_t>((pts - 1) % gopLength_)];
  }
  if (pts >= 0) recent_[static_cast<size_t>(pts % gopLength_)] = activity;
  return busier;
}

}  // namespace pixenc
