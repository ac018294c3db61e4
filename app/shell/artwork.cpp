/*
 * Loads each picture by building its resource path from an index or a name. Every loader calls
 * registerArtwork() before its lookup, since an unregistered resource is not found and gives a
 * null picture. A new loader must do the same.
 */
#include "shell/artwork.h"

// The pictures live in a static library: its resources are registered by hand.
static void registerArtwork() {
  // The static local is initialised once, so later calls register nothing again. The function
  // stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
  static const bool registered = [] {
    Q_INIT_RESOURCE(artwork);
    return true;
  }();
  (void)registered;
}

namespace plexwright {

QPixmap treeImage(int index) {
  registerArtwork();
  return QPixmap(QStringLiteral(":/art/tree_%1.png").arg(index, 2, 10, QChar('0')));
}

QPixmap listImage(int index) {
  registerArtwork();
  return treeImage(index + 2);
}

QIcon toolbarIcon(int index) {
  registerArtwork();
  return QIcon(QStringLiteral(":/art/toolbar_%1.png").arg(index));
}

QPixmap gearBitmap() {
  registerArtwork();
  return QPixmap(QStringLiteral(":/art/gear.png"));
}

QPixmap wizardPicture(int page) {
  registerArtwork();
  return QPixmap(QStringLiteral(":/art/wizard_%1.png").arg(page));
}

QPixmap splashPicture() {
  registerArtwork();
  return QPixmap(QStringLiteral(":/art/splash.png"));
}

QIcon applicationIcon() {
  registerArtwork();
  return QIcon(QStringLiteral(":/art/plexwright.png"));
}

QVector<QPixmap> animationFrames(AnimationClip clip) {
  registerArtwork();
  const char *name = clip == AnimationClip::Video ? "video" : clip == AnimationClip::Audio ? "audio" : "mux";
  QVector<QPixmap> frames;
  // A frame that fails to load is kept as a null pixmap, so the later ones keep their places.
  for (int frame = 1; frame <= 7; ++frame)
    frames.push_back(QPixmap(QStringLiteral(":/art/anim_%1_%2.png").arg(QLatin1String(name)).arg(frame)));
  return frames;
}

}  // namespace plexwright
