#include "rate_guard.h"

#include <algorithm>

namespace pixenc {

namespace {

// The non-linear quantiser scale, by quantiser_scale_code.
constexpr int kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16,  18,  20,  22,
                                     24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

int scaleOfCode(int code) {
  return kNonLinearScale[std::clamp(code, 1, 31)];
}

}  // namespace

int qscaleOfLambda(int lambda) {
  // libavcodec's own conversion: lambda * 139 / 2^14, rounded.
  return static_cast<int>((static_cast<int64_t>(lambda) * 139 + (1 << 13)) >> 14);
}

RateGuard::RateGuard(const RateGuardSetup &setup)
    : setup_(setup), fullness_(static_cast<double>(setup.bufferBits)), easeAfter_(std::max(setup.gopLength, 1)) {
  setup_.gopLength = std::max(setup_.gopLength, 1);
  setup_.anchorDistance = std::clamp(setup_.anchorDistance, 1, setup_.gopLength);
  setup_.ceilingQscale = std::max(setup_.ceilingQscale, 1);
}

int RateGuard::passesForPicture(int64_t pts) {
  if (pts >= 0) levelSent_[static_cast<size_t>(pts % kLevelsRemembered)] = level_;
  if (passes() > 0) ++smoothed_;
  return passes();
}

void RateGuard::takeProbedCosts(double intraBitsAtCeiling, double predictedBitsAtCeiling) {
  // A B picture is taken to cost what the P picture does, as on fresh noise.
  bitsAtCeiling_[0] = intraBitsAtCeiling;
  bitsAtCeiling_[1] = predictedBitsAtCeiling;
  bitsAtCeiling_[2] = predictedBitsAtCeiling;
}

void RateGuard::stepInFromNow() {
  // The pictures sent before the first of them is coded and shows what the step does (a GOP's B
  // pictures, and the anchor after them) go without any other: a step for each time the GOP at
  // the ceiling is twice over what the rate brings in (one pass of smoothing about halves noise).
  double over = gopBitsAtCeiling() / (setup_.gopLength * setup_.bitsPerPicture);
  int steps = 1;
  for (; over >= 2 && steps < kMostLevel; over /= 2) ++steps;
  level_ = std::max(level_, steps);
  picturesSinceEngaged_ = 0;
}

bool RateGuard::firstPicturesProbed(double intraBitsAtCeiling, double predictedBitsAtCeiling) {
  if (intraBitsAtCeiling <= 0 || predictedBitsAtCeiling <= 0) return false;
  takeProbedCosts(intraBitsAtCeiling, predictedBitsAtCeiling);
  // Only the estimate of a GOP counts here: the buffer is still full.
  if (gopBitsAtCeiling() <= setup_.gopLength * setup_.bitsPerPicture) return false;
  stepInFromNow();
  return true;
}

bool RateGuard::cutProbed(double intraBitsAtCeiling, double predictedBitsAtCeiling) {
  if (intraBitsAtCeiling <= 0 || predictedBitsAtCeiling <= 0) return false;
  std::array<double, 3> before = bitsAtCeiling_;
  takeProbedCosts(intraBitsAtCeiling, predictedBitsAtCeiling);
  bool overTheGop = gopBitsAtCeiling() > setup_.gopLength * setup_.bitsPerPicture;
  if (!overTheGop && fullness_ >= intraBitsAtCeiling + predictedBitsAtCeiling) {
    bitsAtCeiling_ = before;
    return false;
  }
  stepInFromNow();
  return true;
}

void RateGuard::pictureCoded(int64_t pts, int64_t bits, PictureType type, int lambda) {
  double buffer = static_cast<double>(setup_.bufferBits);
  fullness_ = std::clamp(fullness_ - static_cast<double>(bits), 0.0, buffer);
  fullness_ = std::min(fullness_ + setup_.bitsPerPicture, buffer);
  if (type != PictureType::Other) {
    // Bits fall about as the quantiser rises (on busy pictures near the ceiling, faster).
    int code = lambda > 0 ? qscaleOfLambda(lambda) : setup_.ceilingQscale;
    double toCeiling = std::min(1.0, static_cast<double>(scaleOfCode(code)) / scaleOfCode(setup_.ceilingQscale));
    bitsAtCeiling_[static_cast<size_t>(type)] = static_cast<double>(bits) * toCeiling;
  }

  int sentWith = pts >= 0 ? levelSent_[static_cast<size_t>(pts % kLevelsRemembered)] : level_;
  Danger danger = dangerNow();
  // The coarser quantisers stay for a GOP after the last danger and the last picture sent engaged.
  picturesSinceEngaged_ = danger != Danger::None || sentWith > 0 ? 0 : picturesSinceEngaged_ + 1;
  if (danger != Danger::None) {
    picturesAtEase_ = 0;
    // One step more once pictures sent with the step in force show it is not enough; straight to
    // smoothing when the buffer could not take another picture.
    if (sentWith >= level_ && level_ < kMostLevel) {
      level_ = danger == Danger::Now ? std::max(level_ + 1, 2) : level_ + 1;
      level_ = std::min(level_, kMostLevel);
      // Straight after a step down: the material is still busy, so wait longer next time.
      if (justEased_) easeAfter_ = std::min(2 * easeAfter_, kLongestWaitInGops * setup_.gopLength);
    }
    justEased_ = false;
    return;
  }
  if (level_ == 0) return;
  // Pictures at ease may be busy pictures made easy: a step down is tried after a while.
  picturesAtEase_ = atEase() && sentWith >= level_ ? picturesAtEase_ + 1 : 0;
  justEased_ = justEased_ && sentWith > level_;
  if (picturesAtEase_ >= easeAfter_) {
    --level_;
    picturesAtEase_ = 0;
    justEased_ = true;
  }
}

double RateGuard::gopBitsAtCeiling() const {
  // Before the first P picture, one is taken to cost what the I picture does (as on noise, where it
  // costs more), and before the first B picture, one half of a P picture.
  double intra = bitsAtCeiling_[0];
  double predicted = bitsAtCeiling_[1] > 0 ? bitsAtCeiling_[1] : intra;
  double bidirectional = bitsAtCeiling_[2] > 0 ? bitsAtCeiling_[2] : predicted / 2;
  if (intra == 0) intra = predicted;
  int anchors = (setup_.gopLength + setup_.anchorDistance - 1) / setup_.anchorDistance;
  int bPictures = setup_.gopLength - anchors;
  return intra + (anchors - 1) * predicted + bPictures * bidirectional;
}

RateGuard::Danger RateGuard::dangerNow() const {
  double next = std::max(bitsAtCeiling_[1], bitsAtCeiling_[2]);
  if (next == 0) next = bitsAtCeiling_[0];
  if (fullness_ < next) return Danger::Now;
  return gopBitsAtCeiling() > setup_.gopLength * setup_.bitsPerPicture ? Danger::OverTheGop : Danger::None;
}

bool RateGuard::atEase() const {
  // Room for the picture sizes to double with a pass less, and a buffer a third full.
  double budget = setup_.gopLength * setup_.bitsPerPicture;
  return 2 * gopBitsAtCeiling() <= budget && fullness_ >= static_cast<double>(setup_.bufferBits) / 3;
}

}  // namespace pixenc
