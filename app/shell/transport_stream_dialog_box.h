// "Transport Stream Dialog": what to extract from a transport stream, to which files and with which
// PIDs. The rules (enabling, Browse, GO and its checks) are app/extract's; this is their window.
#pragma once

#include <QDialog>

#include "extract/transport_stream_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace plexwright {

class TransportStreamDialog : public QDialog {
  Q_OBJECT
 public:
  TransportStreamDialog(const TransportStreamValues &start, Ui &ui, QWidget *parent = nullptr);
  TransportStreamValues values() const { return state_.values; }
  void accept() override;  // GO

  struct Group {
    QCheckBox *extract = nullptr;
    QLineEdit *pid = nullptr;
    QLineEdit *path = nullptr;
    QLineEdit *insertPid = nullptr;
    QPushButton *browse = nullptr;
  };
  const Group &videoGroup() const { return video_; }
  const Group &audioGroup() const { return audio_; }
  QPushButton *goButton() const { return go_; }

 private:
  QWidget *makeGroup(Group &group, bool video);
  void showState();
  void readEdits();

  Ui &ui_;
  TransportStreamDialogState state_;
  Group video_;
  Group audio_;
  QPushButton *go_ = nullptr;
};

}  // namespace plexwright
