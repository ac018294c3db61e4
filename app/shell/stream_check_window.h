// "Stream Check": the checker's findings on one transport stream, as a window: the TR 101 290
// indicators and the T-STD buffers in two tables, and the report's charts drawn from its own SVG.
#pragma once

#include <QDialog>
#include <QString>

class QTableWidget;
class QLabel;
struct TsCheck;

namespace plexwright {

class StreamCheckWindow : public QDialog {
  Q_OBJECT
 public:
  // Checks the stream at once; a stream that cannot be read shows why instead of the tables.
  explicit StreamCheckWindow(const QString &streamPath, QWidget *parent = nullptr);

  bool readable() const { return readable_; }
  bool passed() const { return passed_; }
  int chartCount() const { return charts_; }

 private:
  void fill(TsCheck *check);
  QTableWidget *indicators_ = nullptr;
  QTableWidget *buffers_ = nullptr;
  QLabel *verdict_ = nullptr;
  bool readable_ = false;
  bool passed_ = false;
  int charts_ = 0;
};

}  // namespace plexwright
