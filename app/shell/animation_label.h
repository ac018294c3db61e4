// An animation control: plays frames 1 to 6 in a loop, stops where it is, or shows one frame.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QVector>

#include "shell/artwork.h"

namespace plexwright {

class AnimationLabel : public QLabel {
  Q_OBJECT
 public:
  explicit AnimationLabel(AnimationClip clip, QWidget *parent = nullptr);

  void loop();           // frames 1 to 6 over and over
  void stop();           // stays on the frame shown
  void showLastFrame();  // frame 7, not moving
  void rewind();         // frame 1, not moving
  bool isPlaying() const { return timer_.isActive(); }
  int frame() const { return frame_; }  // 1..7

 private:
  void showFrame(int frame);

  QVector<QPixmap> frames_;
  QTimer timer_;
  int frame_ = 1;
};

}  // namespace plexwright
