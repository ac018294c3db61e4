/*
 * Checks the host side of multiplexing without running a multiplex. Records are initialised first,
 * elements are then added and their input files opened, and closing releases the files; the tests
 * follow that order. Progress is checked as pure arithmetic and text, then through a dialog driven
 * by a scripted UI that logs what it is told. The last test refills a small ring from a temporary
 * file, moving the read pointer by hand to play the consumer.
 */
#include "generate/mux_hosting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "generate/mux_records.h"
#include "generate/progress_dialog.h"
#include "generate_test_support.h"
#include "platform/scripted_ui.h"

namespace plexwright {
namespace {

TEST(MuxRecordsTest, ConfigurationAndProgramTakeTheRunsFixedValues) {
  MuxRecords records;
  initMuxRecords(records);
  const MuxConfig &config = records.config;
  // The config holds pointers into the same MuxRecords object, here and for Programs, so a
  // memberwise copy would still point at the source object's sink and program.
  EXPECT_EQ(config.WriteHandle, &records.sink);
  EXPECT_EQ(config.ErrorHandle, nullptr);
  EXPECT_EQ(config.WarningHandle, nullptr);
  EXPECT_EQ(config.ProgressHandle, nullptr);
  EXPECT_EQ(config.PSIFlags, PSI_GENERATE_PSI);
  EXPECT_EQ(config.NetworkPID, 0);
  EXPECT_EQ(config.PassesPerCall, 0);
  EXPECT_EQ(config.TransportRate, 0.0);
  EXPECT_EQ(config.PacketSize, 0);
  EXPECT_EQ(config.PSIPATrep, 10.0);
  EXPECT_EQ(config.PSIPMTrep, 10.0);
  EXPECT_EQ(config.TransportStreamId, 1);
  EXPECT_EQ(config.Programs, &records.program);
  EXPECT_EQ(config.DataStreams[0], nullptr);
  const ProgramRecord &program = records.program;
  EXPECT_EQ(program.Next, nullptr);
  // Two PIDs share one word: 33 sits in the low bits and 48 is shifted above it.
  EXPECT_EQ(program.PIDWord, 33u | (48u << PROG_PMT_PID_SHIFT));
  EXPECT_EQ(program.FlagsWord, 0u);
  EXPECT_EQ(program.ProgramNumber, 1);
  EXPECT_EQ(program.SmoothingRate, 0);
  EXPECT_EQ(program.PCRInterval, 90);
  EXPECT_EQ(program.ProgramDescriptors, nullptr);
}

TEST(MuxRecordsTest, StreamRecordsByKindAndTheirInputs) {
  MuxRecords records;
  initMuxRecords(records);
  ElementRecord video;
  // 0x2040 has bit 13 set; masking with 0x1FFF leaves the 0x40 expected in StreamFlags.
  video.pid = 0x2040;  // only the low 13 bits reach the record
  ElementRecord audio;
  audio.pid = 36;
  audio.filePath = PLEXWRIGHT_FIXTURES "/audio_48k.ac3";
  EXPECT_TRUE(addVideoRecord(records, video, PLEXWRIGHT_FIXTURES "/video_480i.m2v", true));
  // The result reports whether the input opened, not whether a record was added: the count still
  // reaches 2.
  EXPECT_FALSE(addVideoRecord(records, video, "/nonexistent/x.vbs", false));
  EXPECT_TRUE(addAudioRecord(records, audio));
  // ASSERT stops the test here if a record is missing, before the pointers below are followed.
  ASSERT_EQ(records.videoCount, 2);
  const VideoStreamRecord &v = *records.program.VideoStreams[0];
  EXPECT_EQ(v.StreamFlags, 0x40u | SF_CHECK_VBV_DELAY);
  EXPECT_EQ(v.UnitsPerPES, 1);
  EXPECT_EQ(v.PESPerTimestamp, 1);
  EXPECT_EQ(v.StreamType, 2);
  EXPECT_EQ(v.StreamId, 0xE0);
  EXPECT_EQ(v.StartFromBuffer, 1);
  EXPECT_EQ(records.program.VideoStreams[1]->StartFromBuffer, 0);
  EXPECT_NE(records.program.VideoStreams[1]->InputHandle, nullptr);  // the record stays
  const AudioStreamRecord &a = *records.program.AudioStreams[0];
  EXPECT_EQ(a.StreamFlags, 36u | SF_AC3_BUFFER_RULE);
  EXPECT_EQ(a.UnitsPerPES, 5);
  EXPECT_EQ(a.PESPerTimestamp, 1);
  EXPECT_EQ(a.StreamType, 0);
  EXPECT_EQ(a.StreamId, 0);
  EXPECT_EQ(records.program.AudioStreams[1], nullptr);
  closeMuxFiles(records);
  for (const InputSource &source : records.inputs) EXPECT_EQ(source.file, nullptr);
}

TEST(MultiplexPercentTest, ShareOfTheExpectedSizeAtMost95) {
  EXPECT_EQ(multiplexPercent(0, 10.0, 8000000.0), 0);
  // 10 s at 8,000,000 bits/s is 10,000,000 bytes; 4,999,860 bytes are written, so 49.99 is cut to
  // 49, not rounded.
  EXPECT_EQ(multiplexPercent(26595, 10.0, 8000000.0), 49);  // 26595 × 188 of 10 MB
  // 11,280,000 bytes would be 112 percent, so the cap applies.
  EXPECT_EQ(multiplexPercent(60000, 10.0, 8000000.0), 95);
  EXPECT_EQ(multiplexPercent(5000, 0.0, 0.0), 0);  // no video: nothing known
  // Past 2^31 bytes the share is still right.
  EXPECT_EQ(multiplexPercent(int64_t{20000000}, 3600.0, 19392658.0), 43);
}

TEST(PercentTextTest, HundredStaysOthersModuloHundred) {
  EXPECT_EQ(percentText(0), "0%");
  EXPECT_EQ(percentText(42), "42%");
  EXPECT_EQ(percentText(100), "100%");
  EXPECT_EQ(percentText(105), "5%");
}

TEST(ProgressDialogTest, OpenSetsCaptionStepAndPercentAndPauseCheckWaitsForUnpause) {
  ScriptedUi ui;
  ui.pressStartOnOpen = false;
  ProgressDialog dialog(ui);
  ASSERT_TRUE(dialog.Open());
  EXPECT_EQ(ui.progressCaption, "Creating Transport...");
  EXPECT_EQ(ui.progressSteps, std::vector<int>{10});
  // The opening text has spaces around the zero, unlike percentText(0), which gives "0%".
  EXPECT_EQ(ui.progressBars.back().percentText, " 0 %");
  ui.pauseFlag = true;
  ui.pausedPolls = 3;
  dialog.pauseCheck(ProgressAnimation::Video);
  EXPECT_FALSE(ui.pauseFlag);
  EXPECT_EQ(ui.statuses, std::vector<std::string>{"Press Unpause When Ready..."});
  // Order matters: the animation stops for the pause and loops again once it ends.
  EXPECT_EQ(ui.animations, (std::vector<std::pair<ProgressAnimation, AnimationState>>{
                               {ProgressAnimation::Video, AnimationState::Stopped},
                               {ProgressAnimation::Video, AnimationState::Looping}}));
  dialog.Close();
  EXPECT_FALSE(ui.progressDialogOpen);
  ui.progressDialogFails = true;
  EXPECT_FALSE(dialog.Open());
}

// The host side of the ring, in each of its positions.
TEST(InputRingTest, FillsWithoutCatchingUpWithTheReader) {
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> content(100);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i);
  std::fwrite(content.data(), 1, content.size(), file);
  // Repositioning is required between writing and reading the same stream, and it also starts the
  // reads at byte 0.
  std::rewind(file);
  std::vector<uint8_t> storage(16);
  InputRing ring{};
  ring.base = storage.data();
  ring.end = storage.data() + storage.size();
  ring.size = 16;
  ring.read = ring.write = ring.scan = ring.base;
  // Equal read and write pointers mean empty, so one slot stays unused to keep a full ring
  // distinct.
  fillInputRing(file, ring);  // empty: fills size − 1
  EXPECT_EQ(ring.write - ring.base, 15);
  ring.read = ring.base + 10;  // consumed 10: fills to the end, then wraps up to read − 1
  fillInputRing(file, ring);
  // Byte 15 goes in the last slot, then bytes 16 to 24 fill slots 0 to 8, leaving slot 9 free
  // before the reader.
  EXPECT_EQ(ring.write - ring.base, 9);
  EXPECT_EQ(storage[15], 15);
  EXPECT_EQ(storage[0], 16);
  ring.read = ring.base + 12;  // writer behind the reader: up to read − 1
  fillInputRing(file, ring);
  EXPECT_EQ(ring.write - ring.base, 11);
  ring.stop = 1;
  // The ring is empty again and the file has bytes left, so only the stop flag can hold the writer
  // at 11.
  ring.read = ring.write;
  fillInputRing(file, ring);  // stopped: nothing
  EXPECT_EQ(ring.write - ring.base, 11);
  std::fclose(file);
}

}  // namespace
}  // namespace plexwright
