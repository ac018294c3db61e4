// Keeps a constant-rate stream inside its VBV buffer when libavcodec's rate control cannot: it
// follows the buffer from the coded pictures' sizes and, when the rate control is out of range or
// the buffer runs low, has the pictures still to be sent smoothed (more passes while that is not
// enough, fewer again once the stream is at ease). Streams the rate control holds are never touched.
#pragma once
#include <array>
#include <cstdint>

namespace pixenc {

enum class PictureType { Intra, Predicted, Bidirectional, Other };

struct RateGuardSetup {
  int64_t bufferBits = 0;     // VBV buffer
  double bitsPerPicture = 0;  // what the buffer receives between two pictures
  int ceilingQscale = 0;      // the coarsest quantiser the rate control chooses
  int gopLength = 1;          // pictures at ease before one pass less
};

class RateGuard {
 public:
  explicit RateGuard(const RateGuardSetup &setup);

  // Smoothing passes for the picture sent next, numbered pts.
  int passesForPicture(int64_t pts);

  // After the encoder gave back picture pts: its size, type and quantiser (lambda, 0 unknown).
  void pictureCoded(int64_t pts, int64_t bits, PictureType type, int lambda);

  // Pictures sent with at least one pass.
  int64_t smoothedPictures() const { return smoothed_; }
  // The buffer as the next picture finds it.
  double fullness() const { return fullness_; }

 private:
  static constexpr int kPassesRemembered = 16;

  RateGuardSetup setup_;
  double fullness_;
  int passes_ = 0;
  int atEase_ = 0;
  int64_t smoothed_ = 0;
  std::array<int64_t, 3> lastBits_{};  // by type: intra, predicted, bidirectional
  std::array<int, kPassesRemembered> passesSent_{};
};

// libavcodec's lambda as its quantiser scale code, unclipped.
int qscaleOfLambda(int lambda);

}  // namespace pixenc
