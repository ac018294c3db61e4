// The program's pictures, from the Qt resources under :/art (made by scripts/make-artwork.sh).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QVector>

namespace plexwright {

inline constexpr int kTreeImageCount = 12;
// Entry i of the tree's image list (0 root, 1 Program, 2 and on the element kinds).
QPixmap treeImage(int index);
// Entry i of the wizard list's image list: the tree's entry i + 2.
QPixmap listImage(int index);
// The four toolbar images: New Project, Insert Program, Generate Transport, About.
QIcon toolbarIcon(int index);
QPixmap gearBitmap();
QPixmap wizardPicture(int page);
QPixmap splashPicture();
QIcon applicationIcon();

enum class AnimationClip { Video, Audio, Multiplex };
// Seven frames; frame n (1..7) is element n - 1.
QVector<QPixmap> animationFrames(AnimationClip clip);

}  // namespace plexwright
