// The About box: program name, version and copyright, with OK and a button that opens the update
// page in the desktop's browser. Escape and the close box act like the update button; only OK closes.
#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

namespace plexwright {

class Ui;

// The update page address: the setting "UpdatePage" of the QuilleryInc profile, else this.
inline constexpr const char *kDefaultUpdatePage = "https://example.org/plexwright/updates";
QString updatePageAddress();

// The text shown when the browser cannot be started.
QString browserFailedText(const QString &address);

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  // openUrl opens the address in a browser and says whether it could.
  AboutBox(Ui &ui, std::function<bool(const QString &)> openUrl, QWidget *parent = nullptr);
  QPushButton *okButton() const { return ok_; }
  QPushButton *updateButton() const { return update_; }
  void reject() override;

 private:
  void visitUpdatePage();

  Ui &ui_;
  std::function<bool(const QString &)> openUrl_;
  QPushButton *ok_;
  QPushButton *update_;
};

}  // namespace plexwright
