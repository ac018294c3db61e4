// Keeps a constant-rate stream inside its VBV buffer where libavcodec's rate control cannot. It
// follows the buffer from the coded pictures' sizes and estimates what each picture type would
// cost at the coarsest quantiser the rate control has. When even that would take more than the
// rate brings in over a GOP, or the buffer could not take one more picture, it steps up: first
// coarser quantisers than the rate control's own (libavcodec's retry of a picture that would
// underflow, up to its coarsest scale), then one, two and three smoothing passes over the
// pictures still to be sent. One step more while that is not enough (straight to smoothing when
// the buffer could not take one more picture), one step down after a GOP at ease, and twice as
// late each time that proves too soon.
// Streams the rate control holds by itself are never touched.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "picture_smoothing.h"

namespace pixenc {

enum class PictureType { Intra, Predicted, Bidirectional, Other };

struct RateGuardSetup {
  int64_t bufferBits = 0;     // VBV buffer
  double bitsPerPicture = 0;  // what the buffer receives between two pictures
  int ceilingQscale = 0;      // the coarsest quantiser the rate control chooses
  int gopLength = 1;          // frames from one I picture to the next
  int anchorDistance = 1;     // frames from one I or P picture to the next
};

class RateGuard {
 public:
  explicit RateGuard(const RateGuardSetup &setup);

  // Smoothing passes for the picture sent next, numbered pts (0, 1, ...).
  int passesForPicture(int64_t pts);

  // Before the first picture: what the first two would cost as an I and a P picture at the ceiling
  // (0: not known). True when that already puts the stream in danger; the guard then steps in from
  // the start.
  bool firstPicturesProbed(double intraBitsAtCeiling, double predictedBitsAtCeiling);
  // Before an I picture much busier than what came before (a cut): what it and the picture after it
  // would cost as an I and a P picture at the ceiling. True when that puts the stream in danger, over
  // the GOP or because the buffer as it stands could not take both; the guard then steps in and
  // takes those costs as its estimates. Otherwise nothing changes.
  bool cutProbed(double intraBitsAtCeiling, double predictedBitsAtCeiling);

  // After the encoder gave back picture pts: its size, type and lambda (0 when not known).
  void pictureCoded(int64_t pts, int64_t bits, PictureType type, int lambda);

  // Pictures sent with at least one pass.
  int64_t smoothedPictures() const { return smoothed_; }
  // True while the guard steps in, and for a GOP after the last danger: the coarser quantisers are
  // allowed then.
  bool engaged() const { return level_ > 0 || picturesSinceEngaged_ < setup_.gopLength; }
  // The passes the next picture gets.
  int passes() const { return std::max(level_ - 1, 0); }
  // The buffer as the next picture finds it, in bits.
  double fullness() const { return fullness_; }

 private:
  static constexpr int kLevelsRemembered = 16;
  static constexpr int kMostLevel = kMostSmoothingPasses + 1;
  static constexpr int kLongestWaitInGops = 8;

  enum class Danger { None, OverTheGop, Now };
  Danger dangerNow() const;
  bool atEase() const;
  double gopBitsAtCeiling() const;
  void takeProbedCosts(double intraBitsAtCeiling, double predictedBitsAtCeiling);
  void stepInFromNow();

  RateGuardSetup setup_;
  double fullness_;
  int level_ = 0;  // 0 nothing, 1 coarser quantisers, 2 and up smoothing passes too
  int picturesAtEase_ = 0;
  int picturesSinceEngaged_ = 1 << 30;
  int easeAfter_;           // pictures at ease before a pass less
  bool justEased_ = false;  // a pass was dropped and no picture sent since has been coded
  int64_t smoothed_ = 0;
  // What the last picture of each type (intra, predicted, bidirectional) would have taken at the
  // ceiling quantiser; 0 before the first.
  std::array<double, 3> bitsAtCeiling_{};
  std::array<int, kLevelsRemembered> levelSent_{};
};

// libavcodec's lambda as its quantiser scale code, unclipped.
int qscaleOfLambda(int lambda);

}  // namespace pixenc
