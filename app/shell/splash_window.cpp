#include "shell/splash_window.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include "shell/artwork.h"

namespace plexwright {
namespace {

QPointer<SplashWindow> shown;

}  // namespace

SplashWindow::SplashWindow(QWidget *owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(splashPicture()), owner_(owner) {
  setObjectName("SplashWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  // A thin border around the picture.
  setFixedSize(picture_.size() + QSize(2, 2));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SplashWindow::hideSplash);
  qApp->installEventFilter(this);
}

SplashWindow::~SplashWindow() {
  qApp->removeEventFilter(this);
}

SplashWindow *SplashWindow::current() {
  return shown.data();
}

SplashWindow *SplashWindow::showSplash(QWidget *owner) {
  if (shown) return shown.data();
  auto *splash = new SplashWindow(owner);
  shown = splash;
  splash->centreOverOwner();
  splash->show();
  splash->raise();
  splash->timer_.start(kShowMilliseconds);
  return splash;
}

void SplashWindow::centreOverOwner() {
  QRect area = owner_ && owner_->isVisible() ? owner_->frameGeometry() : QRect();
  if (area.isEmpty() && QApplication::primaryScreen())
    area = QApplication::primaryScreen()->availableGeometry();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void SplashWindow::hideSplash() {
  timer_.stop();
  QPointer<QWidget> owner = owner_;
  close();
  if (owner) owner->repaint();
}

void SplashWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(QColor(60, 60, 60));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawPixmap(1, 1, picture_);
}

bool SplashWindow::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      // The main window is placed by the window manager after it is shown, and may be moved or
      // resized while the splash is up: the splash follows it.
      if (watched == owner_.data() && isVisible()) centreOverOwner();
      break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      if (isVisible()) QTimer::singleShot(0, this, &SplashWindow::hideSplash);
      break;
    default:
      break;
  }
  return false;  // the press itself goes on as usual
}

}  // namespace plexwright
