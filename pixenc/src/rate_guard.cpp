#include "rate_guard.h"

#include <algorithm>

#include "picture_smoothing.h"

namespace pixenc {

int qscaleOfLambda(int lambda) {
  // libavcodec's own conversion: lambda * 139 / 2^14, rounded.
  return static_cast<int>((static_cast<int64_t>(lambda) * 139 + (1 << 13)) >> 14);
}

RateGuard::RateGuard(const RateGuardSetup &setup)
    : setup_(setup), fullness_(static_cast<double>(setup.bufferBits)) {}

int RateGuard::passesForPicture(int64_t pts) {
  passesSent_[static_cast<size_t>(pts % kPassesRemembered)] = passes_;
  if (passes_ > 0) ++smoothed_;
  return passes_;
}

void RateGuard::pictureCoded(int64_t pts, int64_t bits, PictureType type, int lambda) {
  double buffer = static_cast<double>(setup_.bufferBits);
  fullness_ = std::clamp(fullness_ - static_cast<double>(bits), 0.0, buffer);
  fullness_ = std::min(fullness_ + setup_.bitsPerPicture, buffer);
  if (type != PictureType::Other) lastBits_[static_cast<size_t>(type)] = bits;

  // The next pictures are mostly P and B pictures: the buffer should hold two more of them as
  // large as the last ones (or as the last picture, before the first of them).
  int64_t nextBits = std::max(lastBits_[1], lastBits_[2]);
  if (nextBits == 0) nextBits = bits;
  bool low = fullness_ < 2.0 * static_cast<double>(nextBits);
  int qscale = lambda > 0 ? qscaleOfLambda(lambda) : 0;
  bool outOfRange = qscale >= setup_.ceilingQscale && static_cast<double>(bits) > setup_.bitsPerPicture;
  int sentWith = pts >= 0 ? passesSent_[static_cast<size_t>(pts % kPassesRemembered)] : passes_;

  if (low || outOfRange) {
    atEase_ = 0;
    // One more pass once the pictures sent with the passes in force show they are not enough.
    if (sentWith >= passes_ && passes_ < kMostSmoothingPasses) ++passes_;
    return;
  }
  if (passes_ == 0) return;
  // At ease: the rate control has room to spare and the buffer is more than half full.
  bool easy = qscale * 4 <= setup_.ceilingQscale * 3 && fullness_ >= buffer / 2;
  atEase_ = easy ? atEase_ + 1 : 0;
  if (atEase_ >= setup_.gopLength) {
    --passes_;
    atEase_ = 0;
  }
}

}  // namespace pixenc
