// The "Stream Check" window: opened from File > Check Transport Stream... on a stream of ours, its
// tables read the checker's findings and its charts are drawn; the summary's "Stream Check..." button.

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTableWidget>
#include <QTest>

#include "shell/cmain_frame.h"
#include "shell/commands.h"
#include "shell/plexwright_app.h"
#include "shell/stream_check_window.h"
#include "shell_test_support.h"
#include "test_command.h"

using namespace plexwright;
using namespace plexwright::test;

namespace {

// The multiplexer is run from the build tree, so it has to be built before this test can make any
// stream.
const QString kPlexmux = QStringLiteral(PLEXWRIGHT_BINARY_DIR) + "/tools/plexmux/plexmux";

// Runs the multiplexer on the video and AC-3 fixtures and returns the path of the stream in the
// environment's current directory. The settings text goes into the shell command as it stands, so
// an empty string adds no argument. A failed run only prints its output as a warning and the path
// is returned all the same; the caller's own checks then have to notice it.
QString muxed(const ShellEnvironment &env, const QString &name, const QString &audioSettings) {
  const QString out = env.current() + name;
  auto r = plextest::runCommand((kPlexmux + " -q -o " + out + " --video " + PLEXWRIGHT_FIXTURES +
                                 "/video/video_480i_cbr.m2v --audio " + PLEXWRIGHT_FIXTURES +
                                 "/audio_48k.ac3 " + audioSettings + " 2>&1")
                                    .toStdString());
  if (r.status != 0) qWarning("%s", r.output.c_str());
  return out;
}

QString cell(QTableWidget *t, int row, int column) {
  return t->item(row, column)->text();
}

// Finds the first row whose column 0 matches and, if a second text is given, whose column 1
// matches too; -1 means none. Callers test for -1 before handing the row to cell(), which
// dereferences the item it finds.
int rowOf(QTableWidget *t, const QString &first, const QString &second = {}) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (cell(t, r, 0) == first && (second.isEmpty() || cell(t, r, 1) == second)) return r;
  return -1;
}

}  // namespace

class StreamCheckTest : public QObject {
  Q_OBJECT
 private slots:
  void fileMenuOpensTheWindowWithTablesAndCharts() {
    ShellEnvironment env;
    Recorder recorder;
    PlexwrightApp app;
    recorder.attach(app.ui);
    app.start({"plexwright", "--no-splash"});
    // With this setting the AC-3 stream passes; aFailedCheckShowsItsRow leaves it out and gets a
    // failure from the same fixtures.
    const QString stream = muxed(env, "clean.ts", "AC3BufferRule=1");
    recorder.files.push_back(stream.toStdString());
    bool shown = false;
    // The script runs while the command below has the window open. A failing check in it leaves
    // only the lambda, so the flag is set first and tested afterwards to prove that the window
    // appeared at all.
    app.ui.hooks.dialogScript.push_back([&](QDialog &dialog) {
      shown = true;
      auto &window = static_cast<StreamCheckWindow &>(dialog);
      QCOMPARE(window.objectName(), QString("StreamCheckWindow"));
      QVERIFY(window.readable());
      QVERIFY(window.passed());
      auto *verdict = window.findChild<QLabel *>("StreamCheckVerdict");
      QVERIFY(verdict->text().startsWith("PASS"));
      auto *indicators = window.findChild<QTableWidget *>("StreamCheckIndicators");
      QCOMPARE(indicators->rowCount(), 12);
      QCOMPARE(cell(indicators, 0, 0), QString("TS_sync_loss"));
      const int pcr = rowOf(indicators, "PCR_accuracy_error");
      QVERIFY(pcr >= 0);
      QCOMPARE(cell(indicators, pcr, 6), QString("pass"));
      auto *buffers = window.findChild<QTableWidget *>("StreamCheckBuffers");
      QCOMPARE(buffers->rowCount(), 7);
      // The name and the PID together pick the row; 0x0021 is PID 33.
      const int eb = rowOf(buffers, "EB", "0x0021");
      QVERIFY(eb >= 0);
      QCOMPARE(cell(buffers, eb, 2), QString("126976"));
      const int b = rowOf(buffers, "B", "0x0022");
      QCOMPARE(cell(buffers, b, 2), QString("2592"));
      // Every buffer, the PCR jitter and interval, the bit rates: drawn from the report's SVG.
      const auto charts = window.findChildren<QSvgWidget *>("StreamCheckChart");
      QCOMPARE(charts.size(), 10);
      QCOMPARE(window.chartCount(), 10);
      for (QSvgWidget *c : charts) {
        QVERIFY(c->renderer()->isValid());
        QVERIFY(c->width() > 500 && c->height() > 100);
      }
      // The chart is really painted: its pixels are not all the background.
      QImage picture(charts[2]->size(), QImage::Format_ARGB32);
      // A new QImage holds undefined pixels, so it is filled before the chart is drawn over it.
      // White, grey and black have saturation 0, which means that only coloured drawing passes the
      // threshold of 80 below, not axes or text in black.
      picture.fill(Qt::white);
      charts[2]->render(&picture);
      int coloured = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          QColor c = picture.pixelColor(x, y);
          if (c.saturation() > 80) ++coloured;
        }
      QVERIFY2(coloured > 200, qPrintable(QString::number(coloured)));
      // Closes the window so that the command can return.
      dialog.reject();
    });
    app.frame()->runCommand(kCmdCheckTransportStream);
    QVERIFY(shown);
    // One run of the command asks for one file, and its filter has to offer both extensions.
    QCOMPARE(int(recorder.fileRequests.size()), 1);
    QVERIFY(recorder.fileRequests[0].filter.find("*.ts") != std::string::npos);
    QVERIFY(recorder.fileRequests[0].filter.find("*.mpg") != std::string::npos);
  }

  void aFailedCheckShowsItsRow() {
    ShellEnvironment env;
    // AC-3 filled like MPEG audio goes past B_n's 2592 bytes.
    StreamCheckWindow window(muxed(env, "over.ts", ""));
    QVERIFY(window.readable());
    QVERIFY(!window.passed());
    auto *buffers = window.findChild<QTableWidget *>("StreamCheckBuffers");
    const int b = rowOf(buffers, "B", "0x0022");
    QVERIFY(b >= 0);
    QCOMPARE(cell(buffers, b, 7), QString("FAIL"));
    QVERIFY(window.findChild<QLabel *>("StreamCheckVerdict")->text().startsWith("FAIL"));
  }

  void anUnreadableStreamSaysWhy() {
    // The constructor takes a path that cannot be opened and still gives a usable window: the
    // reason stands in the verdict label and no chart is made.
    StreamCheckWindow window("/nonexistent/stream.mpg");
    QVERIFY(!window.readable());
    QVERIFY(window.findChild<QLabel *>("StreamCheckVerdict")
                ->text()
                .contains("Could not read /nonexistent/stream.mpg"));
    QCOMPARE(window.chartCount(), 0);
  }

  void theSummaryOffersTheCheck() {
    PlexwrightApp app;
    app.start({"plexwright", "--no-splash"});
    // Both ways out of the summary are tried: tellSummary returns true when the check button was
    // pressed and false after OK.
    for (bool press : {true, false}) {
      app.ui.hooks.dialogScript.push_back([press](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        QPushButton *check = nullptr;
        // The check button has no standard role to ask for, so it is found by its text, while OK
        // is reached by its standard code.
        for (QAbstractButton *b : box.buttons())
          if (b->text() == "Stream Check...") check = static_cast<QPushButton *>(b);
        QVERIFY(check);
        if (press) {
          check->click();
        } else {
          box.button(QMessageBox::Ok)->click();
        }
      });
      QCOMPARE(app.ui.tellSummary("Stream x.mpg Complete"), press);
    }
  }
};

QTEST_MAIN(StreamCheckTest)
#include "shell_stream_check_test.moc"
