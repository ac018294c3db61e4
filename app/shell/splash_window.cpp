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
  QRect area = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
  if (area.isEmpty() && QApplication::primaryScreen())
    area = QApplication::primaryScreen()->availableGeometry();
  splash->move(area.center() - QPoint(splash->width() / 2, splash->height() / 2));
  splash->show();
  splash->raise();
  splash->timer_.start(kShowMilliseconds);
  return splash;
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

bool SplashWindow::eventFilter(QObject *, QEvent *event) {
  switch (event->type()) {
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
