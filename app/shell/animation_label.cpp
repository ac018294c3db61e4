/*
 * Keeps the current frame number in frame_ and moves it on from a timer, so stopping the timer
 * freezes the picture.
 */
#include "shell/animation_label.h"

namespace plexwright {

AnimationLabel::AnimationLabel(AnimationClip clip, QWidget *parent)
    : QLabel(parent), frames_(animationFrames(clip)) {
  setFixedSize(frames_.isEmpty() || frames_[0].isNull() ? QSize(48, 48) : frames_[0].size());
  timer_.setInterval(120);
  connect(&timer_, &QTimer::timeout, this, [this] { showFrame(frame_ >= 6 ? 1 : frame_ + 1); });
  showFrame(1);
}

void AnimationLabel::loop() {
  // Without this the finished picture, frame 7, would stay for another 120 ms before the loop
  // begins.
  if (frame_ > 6) showFrame(1);
  timer_.start();
}

void AnimationLabel::stop() {
  timer_.stop();
}

void AnimationLabel::showLastFrame() {
  timer_.stop();
  showFrame(7);
}

void AnimationLabel::rewind() {
  timer_.stop();
  showFrame(1);
}

void AnimationLabel::showFrame(int frame) {
  frame_ = frame;
  if (frame - 1 < frames_.size()) setPixmap(frames_[frame - 1]);
}

}  // namespace plexwright
