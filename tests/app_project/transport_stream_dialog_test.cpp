/*
 * Drives the transport stream dialog through its state alone, with no window.
 * openTransportStreamDialog builds the state from the start values, the tests edit its texts as a
 * user would, and pressGo checks them, stores them in state.values and says whether the dialog
 * closes. Browsing works directly on the stored path and then refreshes the text. ScriptedUi
 * supplies queued answers and keeps the messages and file requests.
 */
#include "extract/transport_stream_dialog.h"

#include <gtest/gtest.h>

#include "platform/scripted_ui.h"

namespace plexwright {
namespace {

TransportStreamValues startValues() {
  TransportStreamValues v;
  v.videoPath = "/clips/show.vbs";
  v.audioPath = "/clips/show.ac3";
  v.videoInsertPid = 33;
  v.audioInsertPid = 36;
  return v;
}

TEST(TransportStreamDialog, CheckBoxesEnableTheirGroup) {
  auto state = openTransportStreamDialog(startValues());
  EXPECT_FALSE(state.videoGroupEnabled);
  EXPECT_FALSE(state.audioGroupEnabled);
  toggleExtractVideo(state);
  EXPECT_TRUE(state.values.extractVideo);
  EXPECT_TRUE(state.videoGroupEnabled);
  EXPECT_FALSE(state.audioGroupEnabled);
  toggleExtractVideo(state);
  EXPECT_FALSE(state.videoGroupEnabled);
  toggleExtractAudio(state);
  EXPECT_TRUE(state.audioGroupEnabled);
}

TEST(TransportStreamDialog, GoWithNothingChosenAsksAndYesStays) {
  ScriptedUi ui;
  auto state = openTransportStreamDialog(startValues());
  // The question is whether the user wants to demux, so Yes keeps the dialog open to tick a box
  // and No closes it with nothing to extract.
  ui.messageAnswers = {MessageAnswer::Yes, MessageAnswer::No};
  EXPECT_EQ(pressGo(state, ui), GoResult::StayOpen);
  EXPECT_EQ(pressGo(state, ui), GoResult::Close);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text,
            "Do you want to demux anything?  If you do, press \nYes, and enable the appropriate check box.");
  EXPECT_EQ(ui.messages[0].buttons, MessageButtons::YesNo);
}

TEST(TransportStreamDialog, EveryPidEditIsCheckedEvenInADisabledGroup) {
  ScriptedUi ui;
  auto state = openTransportStreamDialog(startValues());
  // With one box ticked, Go skips the question about choosing nothing and gets to the PID checks.
  toggleExtractVideo(state);
  state.audioInsertPidText = "0";
  EXPECT_EQ(pressGo(state, ui), GoResult::StayOpen);
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Please enter an integer between 1 and 65535."});
  // 65535 is the highest PID accepted, so the audio edit now passes and the complaint moves on to
  // the video one. Text that is no number gets a different message from a number out of range.
  state.audioInsertPidText = "65535";
  state.videoPidText = "abc";
  ui.messages.clear();
  EXPECT_EQ(pressGo(state, ui), GoResult::StayOpen);
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Please enter an integer."});
  state.videoPidText = "0x21";  // decimal only in the dialog
  EXPECT_EQ(pressGo(state, ui), GoResult::StayOpen);
  state.videoPidText = "34";
  EXPECT_EQ(pressGo(state, ui), GoResult::Close);
  EXPECT_EQ(state.values.videoPid, 34);
  EXPECT_EQ(state.values.audioInsertPid, 65535);
}

TEST(TransportStreamDialog, GoReadsThePathsAndSplitsNameAndExtension) {
  ScriptedUi ui;
  auto state = openTransportStreamDialog(startValues());
  toggleExtractAudio(state);
  state.videoPathText = "/x.mpg/out";
  state.audioPathText = "/x.mpg/sound.Mpa";
  ASSERT_EQ(pressGo(state, ui), GoResult::Close);
  // Only audio is ticked, yet the video path is read and split as well.
  EXPECT_EQ(state.values.videoPath, "/x.mpg/out");
  EXPECT_EQ(state.values.videoName, "out");
  EXPECT_EQ(state.values.videoExtension, "");  // the folder's dot is not the file's
  EXPECT_EQ(state.values.audioName, "sound.Mpa");
  EXPECT_EQ(state.values.audioExtension, "Mpa");
}

TEST(TransportStreamDialog, BrowseStoresTheChoiceAndTheEditAlwaysShowsTheStoredPath) {
  ScriptedUi ui;
  auto state = openTransportStreamDialog(startValues());
  // Typed text is not stored until Go. The cancelled browse therefore starts from the stored path
  // and puts it back in the edit, and the typed path is lost.
  state.videoPathText = "/typed.vbs";
  ui.saveFileAnswers = {std::nullopt, std::string("/chosen.vbs")};
  browseVideoPath(state, ui);
  EXPECT_EQ(state.videoPathText, "/clips/show.vbs");
  browseVideoPath(state, ui);
  EXPECT_EQ(state.values.videoPath, "/chosen.vbs");
  EXPECT_EQ(state.videoPathText, "/chosen.vbs");
  ASSERT_EQ(ui.saveFileRequests.size(), 2u);
  EXPECT_EQ(ui.saveFileRequests[0].defaultExtension, ".vbs");
  EXPECT_EQ(ui.saveFileRequests[0].initialPath, "/clips/show.vbs");
  EXPECT_EQ(ui.saveFileRequests[0].filter, "Elementary Video Files (*.vbs)|*.vbs||");

  ui.saveFileAnswers = {std::string("/chosen.mpa")};
  browseAudioPath(state, ui);
  EXPECT_EQ(state.audioPathText, "/chosen.mpa");
  // Index 2, because video and audio requests go into the same list and two video ones came first.
  EXPECT_EQ(ui.saveFileRequests[2].defaultExtension, ".ac3|.mpa");
  EXPECT_EQ(ui.saveFileRequests[2].filter,
            "Elementary AC3 Files (*.ac3)|*.ac3| Elementary MPEG Audio Files (*.mpa)|*.mpa||");
}

}  // namespace
}  // namespace plexwright
