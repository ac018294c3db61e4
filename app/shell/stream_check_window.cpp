/*
 * Runs a stream checker over one file inside the dialog's constructor and turns what it found into
 * widgets. The constructor creates the checker, feeds it the file while reportProgress drives a
 * progress dialog, and picks one of three outcomes: cancelled, unreadable or checked. In the last
 * case alone it calls fill, which reads the verdict, indicators, buffers and charts out of the
 * checker. The checker is freed before the constructor ends, so whatever the window shows later
 * must have been copied into widgets or members by then.
 */
#include "stream_check_window.h"

#include <QApplication>
#include <QByteArray>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSvgWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "tscheck.h"

namespace plexwright {

namespace {

// A negative PID means there is none to show. The digits are padded to at least four, so 17 gives
// 0x0011 and 256 gives 0x0100; upper-casing them before the prefix is joined keeps its x small.
QString pidText(int32_t pid) {
  if (pid < 0) return QStringLiteral("-");
  return QStringLiteral("0x") + QString::number(pid, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The checker's callback, with the progress dialog as its user pointer. It scales to the dialog's
// range of 0 to 1000, so 250 of 2000 gives 125, and a total of zero gives 0 instead of a division
// by zero. The check runs on the window's own thread, so without processEvents a click on Cancel
// would never arrive.
int32_t reportProgress(int64_t done, int64_t total, void *user) {
  auto *progress = static_cast<QProgressDialog *>(user);
  progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
  QCoreApplication::processEvents();
  return progress->wasCanceled() ? 1 : 0;
}

// A negative time stands for no event and shows as a dash; 1.5 gives "1.500000 s".
QString secondsText(double s) {
  return s < 0 ? QStringLiteral("-") : QString::number(s, 'f', 6) + " s";
}

// The table starts with no rows and no parent; the layout that fill adds it to makes the content
// widget its owner.
QTableWidget *makeTable(const QStringList &headers, const char *name) {
  auto *t = new QTableWidget(0, headers.size());
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(headers);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->setVisible(false);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return t;
}

// Only the last cell turns red on a failure, so callers must keep the result in the last column.
// The table takes ownership of the items.
void addRow(QTableWidget *t, const QStringList &cells, bool passed) {
  int row = t->rowCount();
  t->insertRow(row);
  for (int c = 0; c < cells.size(); ++c) {
    auto *item = new QTableWidgetItem(cells[c]);
    if (c == cells.size() - 1 && !passed) item->setForeground(QColor(0xC6, 0x28, 0x28));
    t->setItem(row, c, item);
  }
}

}  // namespace

StreamCheckWindow::StreamCheckWindow(const QString &streamPath, QWidget *parent) : QDialog(parent) {
  setObjectName("StreamCheckWindow");
  setWindowTitle(QStringLiteral("Stream Check - ") + streamPath);
  auto *layout = new QVBoxLayout(this);
  verdict_ = new QLabel;
  verdict_->setObjectName("StreamCheckVerdict");
  layout->addWidget(verdict_);

  TsCheck *check = tscheck_new(nullptr);
  // A long stream takes seconds: the pass shows its progress and can be cancelled.
  QProgressDialog progress(QStringLiteral("Checking ") + streamPath + "...", QStringLiteral("Cancel"), 0,
                           1000, this);
  progress.setWindowTitle(QStringLiteral("Stream Check"));
  progress.setMinimumDuration(500);
  // The temporary byte array behind constData lives until the whole expression ends, so the path
  // stays valid throughout the check.
  const int32_t status =
      check ? tscheck_file(check, streamPath.toLocal8Bit().constData(), reportProgress, &progress) : -1;
  // Taken before anything else is called, since the Qt calls that follow may overwrite errno.
  const int error = errno;
  // Closes the progress dialog even when the check stopped before it reached 1000.
  progress.reset();
  // A cancelled check also counts as not readable, and passed_ then keeps its initial false.
  readable_ = status == 0;
  if (status == 1) {
    verdict_->setText(QStringLiteral("The check of %1 was cancelled.").arg(streamPath));
  } else if (!readable_) {
    verdict_->setText(QStringLiteral("Could not read %1: %2")
                          .arg(streamPath, QString::fromLocal8Bit(std::strerror(error))));
  } else {
    fill(check);
  }
  tscheck_free(check);

  // Close has the reject role, so the box reports it through rejected.
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(1040, 760);
}

// Runs only after a complete check, while the checker is still alive. The constructor has already
// added the verdict label and adds the buttons afterwards, so the scroll area made here lands
// between them.
void StreamCheckWindow::fill(TsCheck *check) {
  passed_ = tscheck_passed(check) != 0;
  // The fixed format with no decimals keeps a rate such as 40000000 in plain digits; the default
  // for a double would print 4e+07.
  verdict_->setText(QStringLiteral("%1: %2 packets, transport rate %3 bit/s, PCR jitter at most %4 ns")
                        .arg(passed_ ? "PASS" : "FAIL")
                        .arg(tscheck_packets(check))
                        .arg(tscheck_transport_rate(check), 0, 'f', 0)
                        .arg(tscheck_pcr_jitter_ns(check), 0, 'f', 0));
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  indicators_ = makeTable({"Indicator", "Priority", "Count", "First packet", "First time", "PID", "Result"},
                          "StreamCheckIndicators");
  // An indicator or buffer whose query returns nonzero gets no row, so a table can have fewer rows
  // than the checker's count.
  for (int32_t i = 0; i < tscheck_indicator_count(); ++i) {
    TsCheckIndicator x;
    if (tscheck_indicator(check, i, &x) != 0) continue;
    addRow(indicators_,
           {x.name, QString::number(x.priority), QString::number(x.count),
            x.count ? QString::number(x.first_packet) : "-", secondsText(x.first_time), pidText(x.pid),
            x.count ? "FAIL" : "pass"},
           x.count == 0);
  }
  buffers_ = makeTable({"Buffer", "PID", "Size", "Peak", "Overflows", "Underflows", "First event", "Result"},
                       "StreamCheckBuffers");
  for (int32_t i = 0; i < tscheck_buffer_count(check); ++i) {
    TsCheckBuffer b;
    if (tscheck_buffer(check, i, &b) != 0) continue;
    const bool ok = b.overflows == 0 && b.underflows == 0;
    addRow(buffers_,
           {b.name, pidText(b.pid), QString::number(b.size), QString::number(b.peak, 'f', 0),
            QString::number(b.overflows), QString::number(b.underflows), secondsText(b.first_event_time),
            ok ? "pass" : "FAIL"},
           ok);
  }
  for (QTableWidget *t : {indicators_, buffers_}) {
    // Asks for the height of all the rows plus the header, which leaves the scrolling to the area
    // around both tables.
    t->setMinimumHeight(t->verticalHeader()->length() + t->horizontalHeader()->height() + 4);
    column->addWidget(t);
  }
  // The charts are the report's own SVG, so the window and the HTML report show the same pictures.
  for (int32_t i = 0; i < tscheck_chart_count(check); ++i) {
    char *svg = tscheck_chart_svg(check, i);
    if (!svg) continue;
    auto *chart = new QSvgWidget;
    chart->setObjectName("StreamCheckChart");
    // The QByteArray overload parses the text itself, where a QString would be taken as a file
    // name. The array is a copy, so the checker's text can be freed right after.
    chart->load(QByteArray(svg));
    tscheck_free_text(svg);
    chart->setFixedSize(chart->sizeHint());
    column->addWidget(chart);
    // Counts the charts added, not the ones the checker announced.
    ++charts_;
  }
  auto *scroll = new QScrollArea;
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  static_cast<QVBoxLayout *>(layout())->addWidget(scroll, 1);
}

}  // namespace plexwright
