// The command line's progress dialog: Start and OK are pressed for the user, Ctrl-C is Cancel.
#include "terminal_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>

#include "run_signals.h"

namespace plexwright {
namespace {

TEST(TerminalUiTest, StartIsPressedOnceOfferedAndOkAsSoonAsOffered) {
  std::ostringstream notes;
  TerminalUi ui(notes, notes, 30);
  ASSERT_TRUE(ui.openProgressDialog("Creating Transport..."));
  ui.setProgressButtonText(ProgressButton::Pause, "&Start");
  ui.clearProgressPause();
  EXPECT_FALSE(ui.takeProgressCancel());
  EXPECT_TRUE(ui.progressPaused());
  ui.clearProgressPause();
  ui.setProgressButtonText(ProgressButton::Pause, "&Pause");
  EXPECT_FALSE(ui.progressPaused());
  ui.setProgressStatus("Multiplexing...");
  ui.setProgressButtonText(ProgressButton::Cancel, "&OK");
  EXPECT_TRUE(ui.takeProgressCancel());
  EXPECT_EQ(ui.fileNotFound("/a/shot0005.tga"), std::nullopt);
  ui.closeProgressDialog();
  EXPECT_NE(notes.str().find("Multiplexing...\n"), std::string::npos);
  EXPECT_NE(notes.str().find("File Not Found: /a/shot0005.tga\n"), std::string::npos);
}

// Off a terminal (a log, a pipe, a batch's joblog) every step is a line, but a status that only counts
// on, or comes back in its phase, is a line at most once per 5 points of the bar or per 10 s: 40
// frames print 21 lines, not 40, and a multiplex that shows no percent and says "Multiplexing..."
// before each count prints every 10 s. A bar that goes back starts a phase whose steps are new again.
TEST(TerminalUiTest, OffATerminalStepsAreLinesAndCountingIsThinnedOut) {
  std::ostringstream notes;
  TerminalUi ui(notes, notes, 30);
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ui.setProgressClock([&now] { return now; });
  ASSERT_TRUE(ui.openProgressDialog("Creating Transport..."));
  auto encode = [&ui](int frames) {
    ui.setProgressBar(0, "0%");
    ui.setProgressStatus("Encoding Video...");
    for (int frame = 1; frame <= frames; ++frame) {
      ui.setProgressStatus("Encoding " + std::to_string(frame) + " of " + std::to_string(frames) +
                           " frames...");
      ui.setProgressBar(frame * 100 / frames,
                        std::to_string(frame * 100 / frames) + "%");  // 40: 2, 5, 7, ...
    }
    ui.setProgressStatus("Closing Elementary Stream");
  };
  encode(40);
  encode(4);  // a second Element: its steps are lines again
  ui.setProgressBar(0, "0%");
  ui.setProgressStatus("Multiplexing...");
  ui.setProgressStatus("Multiplexed 0 packets.");
  ui.setProgressBar(0, "0%");
  for (int call = 1; call <= 8; ++call) {  // one progress call every 3 s, no percent known
    now += std::chrono::seconds(3);
    ui.setProgressStatus("Multiplexing...");
    if (call == 4) ui.setProgressStatus("1 Warnings.See log file.");
    ui.setProgressStatus("Multiplexed " + std::to_string(call * 5000) + " packets.");
    ui.setProgressBar(0, "0%");
  }
  ui.setProgressStatus("Encoding Completed Successfully!");
  ui.closeProgressDialog();

  std::string expected = "Creating Transport...\nEncoding Video...\nEncoding 1 of 40 frames...\n";
  for (int frame = 2; frame <= 40; frame += 2)
    expected += "Encoding " + std::to_string(frame) + " of 40 frames...\n";
  expected +=
      "Closing Elementary Stream\nEncoding Video...\nEncoding 1 of 4 frames...\nEncoding 2 of 4 frames...\n"
      "Encoding 3 of 4 frames...\nEncoding 4 of 4 frames...\nClosing Elementary Stream\n";
  // The warning (at 12 s) is a step; the count waits 10 s after it, until 40000 (24 s).
  expected +=
      "Multiplexing...\nMultiplexed 0 packets.\n1 Warnings.See log file.\nMultiplexed 40000 packets.\n"
      "Encoding Completed Successfully!\n";
  EXPECT_EQ(notes.str(), expected);
}

// The same statuses on a terminal are drawn in place: one line that the bar rewrites.
TEST(TerminalUiTest, OnATerminalTheLineIsRedrawnInPlace) {
  std::ostringstream notes;
  TerminalUi ui(notes, notes, 30);
  ui.setProgressInPlace(true);
  ASSERT_TRUE(ui.openProgressDialog("Creating Transport..."));
  for (int frame = 1; frame <= 40; ++frame) {
    ui.setProgressStatus("Encoding " + std::to_string(frame) + " of 40 frames...");
    ui.setProgressBar(frame * 100 / 40, std::to_string(frame * 100 / 40) + "%");
  }
  ui.closeProgressDialog();
  const std::string text = notes.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);  // the caption's and the closing one
  EXPECT_NE(text.find("] 100% Encoding 40 of 40 frames..."), std::string::npos);
}

// The first stop signal presses Cancel once, and the run remembers which signal it was. (A second
// one ends the program at once: the end-to-end tests send it.)
TEST(TerminalUiTest, AStopSignalPressesCancelOnce) {
  std::ostringstream notes;
  TerminalUi ui(notes, notes, 30);
  installRunSignals();
  EXPECT_EQ(stopSignal(), 0);
  EXPECT_FALSE(ui.takeProgressCancel());
  std::raise(SIGTERM);
  EXPECT_TRUE(ui.takeProgressCancel());
  EXPECT_FALSE(ui.takeProgressCancel());
  EXPECT_EQ(stopSignal(), SIGTERM);
  // A size limit is a write error, not the end of the program.
  struct sigaction xfsz {};
  sigaction(SIGXFSZ, nullptr, &xfsz);
  EXPECT_EQ(xfsz.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace plexwright
