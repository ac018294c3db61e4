// The splash picture shown over the main window at start: it closes after two seconds or at the
// first key or mouse button press, which then goes on to where it was meant.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace plexwright {

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  inline static constexpr int kShowMilliseconds = 2000;
  explicit SplashWindow(QWidget *owner);
  ~SplashWindow() override;

  // Shows the window centred unless one is already up.
  static SplashWindow *showSplash(QWidget *owner);
  static SplashWindow *current();

  void hideSplash();
  // Centres the window over its owner (over the screen when the owner is not shown).
  void centreOverOwner();

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPixmap picture_;
  QTimer timer_;
  QPointer<QWidget> owner_;
};

}  // namespace plexwright
