/*
 * Builds the About dialog and sends the user to the update page. OK closes it through accept(),
 * while the update button, Escape and the close box all reach visitUpdatePage(). That method looks
 * up the address on each call, so a changed setting counts at the next click, and hands it to the
 * callback given at construction.
 */
#include "shell/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "platform/ui.h"
#include "shell/artwork.h"

namespace plexwright {

QString updatePageAddress() {
  QSettings profile(QStringLiteral("QuilleryInc"), QStringLiteral("Plexwright"));
  return profile.value(QStringLiteral("UpdatePage"), QString::fromUtf8(kDefaultUpdatePage)).toString();
}

QString browserFailedText(const QString &address) {
  return QStringLiteral("Attempt to execute Internet Explorer failed.  You can visit our website at ") +
         address +
         QStringLiteral("\nIf you cannot find the version, call technical support for further assistance.");
}

AboutBox::AboutBox(Ui &ui, std::function<bool(const QString &)> openUrl, QWidget *parent)
    : QDialog(parent), ui_(ui), openUrl_(std::move(openUrl)) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("About The Plexwright"));
  auto *layout = new QHBoxLayout(this);
  auto *icon = new QLabel;
  icon->setPixmap(applicationIcon().pixmap(64, 64));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->addWidget(
      new QLabel(QStringLiteral("The Plexwright Version %1").arg(QStringLiteral(PLEXWRIGHT_VERSION))));
  texts->addWidget(
      new QLabel(QStringLiteral("Builds MPEG-2 transport streams from video, audio and Targa images.")));
  texts->addWidget(new QLabel(QStringLiteral("Copyright (C) The Plexwright developers")));
  layout->addLayout(texts, 1);
  auto *buttons = new QVBoxLayout;
  ok_ = new QPushButton(QStringLiteral("OK"));
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  update_ = new QPushButton(QStringLiteral("Check for &Updates"));
  update_->setObjectName("update");
  // With auto-default on, this button would become the default while it has focus, and Enter would
  // open the browser instead of pressing OK.
  update_->setAutoDefault(false);
  buttons->addWidget(ok_);
  buttons->addWidget(update_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(update_, &QPushButton::clicked, this, &AboutBox::visitUpdatePage);
}

// QDialog routes Escape and the close box here. QDialog::reject() is not called, so the dialog
// stays open.
void AboutBox::reject() {
  visitUpdatePage();
}

void AboutBox::visitUpdatePage() {
  const QString address = updatePageAddress();
  // An empty callback counts as a failed start; testing it first matters because calling it would
  // throw.
  if (!openUrl_ || !openUrl_(address)) ui_.tell(browserFailedText(address).toStdString());
}

}  // namespace plexwright
