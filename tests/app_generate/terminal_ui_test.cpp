// The command line's progress dialog: Start and OK are pressed for the user, Ctrl-C is Cancel.
#include "terminal_ui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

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

TEST(TerminalUiTest, CtrlCPressesCancelOnce) {
  std::ostringstream notes;
  TerminalUi ui(notes, notes, 30);
  TerminalUi::installInterruptAsCancel();
  EXPECT_FALSE(TerminalUi::interruptSeen());
  std::raise(SIGINT);
  EXPECT_TRUE(ui.takeProgressCancel());
  EXPECT_FALSE(ui.takeProgressCancel());
  EXPECT_TRUE(TerminalUi::interruptSeen());
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace plexwright
