/*
 * Drives AddElement through scripted dialogs and checks the rows, records and counters it leaves
 * in the fixture's list and state. A test queues answers in ui, puts a stream under the wanted
 * name in the test folder, then calls addFile; a dialog's answer has to be queued before the call
 * that opens it. The extension of the copied name selects the kind of check and the bytes then
 * pass or fail it, so many cases pair a stream with a foreign name. PID counters and first-row
 * marks carry over between additions within a test, so the order of additions is part of the
 * expected result.
 */
#include "project/add_element.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "project_test_support.h"

namespace plexwright::test {
namespace {

// Compared as a whole, so the two blanks after "added." and the newline before "file" count. The
// message only informs: the tests that expect it also expect the row to be added.
const char *kNonStandard =
    "A non-standard element was added.  Although you may see unexpected \nfile statistics such as file "
    "length, "
    "I'll attempt to multiplex it.";

class AddElementTest : public ProjectTest {
 protected:
  // "Add..." with the file chosen in the open dialog.
  void addFile(const std::string &path) {
    // Only the open dialog is answered here. A test whose file leads to a further dialog (audio
    // frame rate, Targa, transport stream) queues that answer before calling addFile.
    ui.openFileAnswers.push_back(path);
    auto ctx = context();
    AddElement(ctx);
  }
};

TEST_F(AddElementTest, OpenDialogFilterAndCancel) {
  // An empty answer is the cancelled dialog: AddElement must then return without a message and
  // without a row.
  ui.openFileAnswers.push_back(std::nullopt);
  auto ctx = context();
  AddElement(ctx);
  ASSERT_EQ(ui.openFileRequests.size(), 1u);
  EXPECT_EQ(ui.openFileRequests[0].filter,
            "First Targa File (*.tga)|*.tga|MPEG Video Files (*.vbs,*.mpv)|*.vbs;*.mpv|MPEG Audio Files "
            "(*.abs,*.mpa)|*.abs;*.mpa|Dolby Digital AC-3 Files (*.ac3)|*.ac3|MPEG Transport Streams "
            "(*.mpg)|*.mpg|All Files (*.*)|*.*||");
  EXPECT_TRUE(ui.openFileRequests[0].defaultExtension.empty());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(AddElementTest, ExtensionSetsAreCaseExact) {
  // Each family takes its extensions in all lower or all upper case and nothing between, so "vbs"
  // and "VBS"-style spellings differ from "Vbs". A file without an extension is unsupported too.
  const std::pair<const char *, InputFamily> cases[] = {{"mpg", InputFamily::TransportStream},
                                                        {"MPG", InputFamily::TransportStream},
                                                        {"Mpg", InputFamily::Unsupported},
                                                        {"vbs", InputFamily::VideoStream},
                                                        {"MPV", InputFamily::VideoStream},
                                                        {"Vbs", InputFamily::Unsupported},
                                                        {"abs", InputFamily::MpegAudio},
                                                        {"MPA", InputFamily::MpegAudio},
                                                        {"mp2", InputFamily::Unsupported},
                                                        {"ac3", InputFamily::Ac3},
                                                        {"AC3", InputFamily::Ac3},
                                                        {"Ac3", InputFamily::Unsupported},
                                                        {"tga", InputFamily::Targa},
                                                        {"TGA", InputFamily::Targa},
                                                        {"", InputFamily::Unsupported}};
  for (const auto &[extension, family] : cases) EXPECT_EQ(inputFamily(extension), family) << extension;
}

TEST_F(AddElementTest, MixedCaseMpgIsUnsupportedButUpperCaseGoesToTheImport) {
  // The same transport stream is used twice and only the case of the extension changes. "Mpg" is
  // turned away before the import dialog opens, hence the empty list of starts.
  addFile(copyFixture("project/av.ts", "clip.Mpg"));
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Unsupported File Type"});
  EXPECT_TRUE(ui.transportStreamStarts.empty());

  ui.messages.clear();
  // Cancelling the import still records one start, which proves that "MPG" reached the dialog, and
  // leaves the list without a row.
  ui.transportStreamAnswers.push_back(ScriptedUi::cancel<TransportStreamValues>());
  addFile(copyFixture("project/av.ts", "clip.MPG"));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.transportStreamStarts.size(), 1u);
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(AddElementTest, TwoVideosAndAnAc3GetPids33_34_36AndBoldFirstRows) {
  // Video and audio draw PIDs from separate counters that start at 33 and 36. Two videos take 33
  // and 34 and leave 35 as the next; the AC-3 stream takes 36 and leaves 37, whatever number of
  // videos came before it.
  addFile(copyFixture("project/video_576i_16x9.mpv", "a.vbs"));
  addFile(copyFixture("project/video_576i_16x9.mpv", "b.MPV"));
  addFile(copyFixture("audio_48k.ac3", "c.AC3"));
  ASSERT_EQ(list.rowCount(), 3);
  EXPECT_TRUE(ui.messages.empty());  // a listed format: no message
  EXPECT_EQ(list.cell(0, kColumnPid), "33");
  EXPECT_EQ(list.cell(1, kColumnPid), "34");
  EXPECT_EQ(list.cell(2, kColumnPid), "36");
  EXPECT_EQ(state.nextVideoPid, 35);
  EXPECT_EQ(state.nextAudioPid, 37);
  // These are row indexes, not PIDs. Only the first row of each group has a bold Type cell, so row
  // 1, the second video, stays plain.
  EXPECT_EQ(list.firstVideoRow, 0);
  EXPECT_EQ(list.firstAudioRow, 2);
  EXPECT_TRUE(list.isBold(0, kColumnType));
  EXPECT_FALSE(list.isBold(1, kColumnType));
  EXPECT_TRUE(list.isBold(2, kColumnType));

  const ElementRow &video = list.row(0);
  EXPECT_EQ(video.icon, 0);
  EXPECT_EQ(video.cells[kColumnFileName], "a.vbs");
  EXPECT_EQ(video.cells[kColumnType], "Video");
  EXPECT_EQ(video.cells[kColumnFormat], "576i 16:9 @ 25fps");
  EXPECT_EQ(video.cells[kColumnBitrate], "15.0 Mbps");
  const ElementRecord &record = *video.record;
  EXPECT_EQ(record.kind, ElementKind::VideoStream);
  EXPECT_EQ(record.fileExtension, "vbs");
  EXPECT_EQ(record.bitRate, 15000000);
  EXPECT_EQ(record.frameRate, 25.0f);
  EXPECT_EQ(record.fileBytes, static_cast<int64_t>(fs::file_size(fixture("project/video_576i_16x9.mpv"))));
  // Computed in double and narrowed to float once, because the next line compares for exact
  // equality; arithmetic done in float throughout could differ in the last bit. At 25 fps the 5.3
  // ms are about 0.13 of a frame, which rounds to frame 00 in the Length cell.
  float duration = static_cast<float>(record.fileBytes * 8.0 / 15000000);
  EXPECT_EQ(record.durationSeconds, duration);
  EXPECT_EQ(video.cells[kColumnLength], "00:00:00.00");  // 9926 bytes at 15 Mbit/s: 5.3 ms
  EXPECT_EQ(record.formatText, video.cells[kColumnFormat]);
  EXPECT_EQ(record.bitRateText, video.cells[kColumnBitrate]);
  EXPECT_EQ(record.pidText, "33");
  // The Type cell reads "Video" although the record's typeText is empty, so the cell's text cannot
  // be taken from that field for a stream file.
  EXPECT_TRUE(record.typeText.empty());

  const ElementRow &ac3 = list.row(2);
  EXPECT_EQ(ac3.icon, 2);
  // The cells in column order: file name, type, length, PID, format, bit rate. AC-3 shows dashes
  // for both length and bit rate.
  EXPECT_EQ(ac3.cells,
            (std::array<std::string, 6>{"c.AC3", "Audio", "--:--:--", "36", "Dolby Digital", "-----"}));
  EXPECT_EQ(ac3.record->kind, ElementKind::Ac3Audio);
  EXPECT_EQ(ac3.record->durationSeconds, 0.0f);
  EXPECT_EQ(ac3.record->bitRateText, "-----");
  // The 1 goes with the dashes in the text and is not the stream's rate, so code that reads an
  // AC-3 record must not work out a length from it.
  EXPECT_EQ(ac3.record->bitRate, 1);
}

TEST_F(AddElementTest, NonStandardVideoIsAddedWithBasedOnVideo) {
  // 720x480 at Main level: no listed format asks for less than High level.
  addFile(copyFixture("video_480i.m2v", "main.vbs"));
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{kNonStandard});
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.cell(0, kColumnFormat), "Based on Video");
  // The rate still comes from the stream when the format is not a listed one; 30 is used only if
  // the stream's rate code is itself unusable.
  EXPECT_EQ(list.row(0).record->frameRate, 29.97f);
}

TEST_F(AddElementTest, InvalidStreamsAddNothing) {
  // The bytes of fixtureName are saved under the name in "as", whose extension chooses the check
  // that the bytes then fail. "a.mp2" is the exception: it is valid MPEG audio refused for its
  // extension alone.
  struct Case {
    const char *fixtureName;
    const char *as;
    const char *message;
  };
  const Case cases[] = {
      {"video_mpeg1.m1v", "old.vbs", "Invalid Video File"},  // no sequence extension
      {"audio_48k.ac3", "v.mpv", "Invalid Video File"},
      {"audio_48k.ac3", "a.mpa", "Invalid Audio File"},
      {"audio_48k.mp2", "a.ac3", "Invalid Audio File"},
      {"data_packets.ts", "t.ac3", "Invalid Audio File"},
      {"video_480i.m2v", "a.abs", "Invalid Audio File"},
      {"video_480i.m2v", "x.mpg", "Invalid Transport Stream"},
      {"audio_48k.mp2", "a.mp2", "Unsupported File Type"},
      {"inspect/audio_eac3.ac3", "e.ac3", "Invalid Audio File"},  // E-AC-3, bsid 16
  };
  for (const auto &c : cases) {
    // Messages pile up in ui, so without this the comparison would also see those of the earlier
    // cases.
    ui.messages.clear();
    addFile(copyFixture(c.fixtureName, c.as));
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{c.message}) << c.as;
  }
  // A file that is not there is said to be missing, whatever kind its name promises.
  for (const char *missing : {"missing.vbs", "missing.AC3", "missing.mpa", "missing.mpg"}) {
    ui.messages.clear();
    const std::string path = (root / missing).string();
    addFile(path);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"The file " + path + " does not exist."});
  }
  EXPECT_EQ(list.rowCount(), 0);
  // Both counters still hold their starting values after all these attempts: a PID is taken only
  // when a row is really added.
  EXPECT_EQ(state.nextVideoPid, 33);
  EXPECT_EQ(state.nextAudioPid, 36);
  // The refused .mpa and .abs files never got as far as the frame rate dialog, so the stream is
  // checked before the user is asked anything.
  EXPECT_TRUE(ui.audioFrameRateStarts.empty());
}

TEST_F(AddElementTest, MpegAudioAsksForTheFrameRate) {
  // Cancelling here comes after the stream was accepted, and must still leave no row and use no
  // PID. The second file below therefore gets 36.
  ui.audioFrameRateAnswers.push_back(ScriptedUi::cancel<AudioFrameRateValues>());
  addFile(copyFixture("audio_48k.mp2", "a.mpa"));
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_EQ(state.nextAudioPid, 36);
  ASSERT_EQ(ui.audioFrameRateStarts.size(), 1u);
  EXPECT_EQ(ui.audioFrameRateStarts[0].frameRate, 30);

  // The function edits the values the dialog would return on OK: 25 replaces the proposed 30 and
  // has to arrive in the record's frameRate. Calling ok without a function accepts the proposal.
  ui.audioFrameRateAnswers.push_back(ScriptedUi::ok<AudioFrameRateValues>([](auto &v) { v.frameRate = 25; }));
  addFile(copyFixture("audio_48k.mp2", "a.ABS"));
  ASSERT_EQ(list.rowCount(), 1);
  const ElementRow &row = list.row(0);
  EXPECT_EQ(row.icon, 1);
  EXPECT_EQ(row.cells[kColumnType], "Audio");
  EXPECT_EQ(row.cells[kColumnFormat], "MPEG1 Layer 2 Audio");
  EXPECT_EQ(row.cells[kColumnPid], "36");
  const ElementRecord &record = *row.record;
  EXPECT_EQ(record.kind, ElementKind::MpegAudio);
  EXPECT_EQ(record.frameRate, 25.0f);
  EXPECT_EQ(row.cells[kColumnBitrate], std::to_string(record.bitRate / 1000) + ".0 kbps");
  EXPECT_GT(record.bitRate, 0);
  EXPECT_EQ(state.nextAudioPid, 37);
  EXPECT_EQ(list.firstAudioRow, 0);
  // -1 means that the list has no video row yet; adding audio must not change it.
  EXPECT_EQ(list.firstVideoRow, -1);
}

TEST_F(AddElementTest, LengthOfTheWorkedAudioExample) {
  // 3 750 000 bytes at 256 000 bit/s, frame rate 30: 117.1875 s.
  auto bytes = readBytes(fixture("audio_48k.mp2"));
  // Padding with zeros is enough because the rate is read from the frame header at the start and
  // the length follows from the file size: 3 750 000 * 8 / 256 000 = 117.1875.
  bytes.resize(3750000, 0);
  // The index fills the upper four bits of the third header byte. The lower four, with the
  // sampling rate and padding bits, are kept so that the header stays valid.
  bytes[2] = static_cast<uint8_t>((12 << 4) | (bytes[2] & 0x0F));  // bit rate index 12: 256 kbit/s
  writeBytes(root / "long.mpa", bytes);
  ui.audioFrameRateAnswers.push_back(ScriptedUi::ok<AudioFrameRateValues>());
  addFile((root / "long.mpa").string());
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.row(0).record->durationSeconds, 117.1875f);
  // The last two digits are frames, not hundredths: 117 s is 1:57, and 0.1875 s * 30 = 5.625
  // frames, rounded to 06.
  EXPECT_EQ(list.cell(0, kColumnLength), "00:01:57.06");
  EXPECT_EQ(list.cell(0, kColumnBitrate), "256.0 kbps");
}

TEST_F(AddElementTest, ZeroBitRateGivesNoLengthInsteadOfDividingByZero) {
  auto bytes = readBytes(fixture("audio_48k.mp2"));
  bytes[2] = static_cast<uint8_t>(bytes[2] & 0x0F);  // bit rate index 0: free format
  writeBytes(root / "free.mpa", bytes);
  ui.audioFrameRateAnswers.push_back(ScriptedUi::ok<AudioFrameRateValues>());
  addFile((root / "free.mpa").string());
  ASSERT_EQ(list.rowCount(), 1);
  // The dashes mean an unknown length. A duration of 0 formatted as a time would read 00:00:00.00,
  // so the zero rate has to be told apart before formatting.
  EXPECT_EQ(list.cell(0, kColumnLength), "--:--:--");
  EXPECT_EQ(list.cell(0, kColumnBitrate), "0.0 kbps");
  EXPECT_EQ(list.row(0).record->durationSeconds, 0.0f);
}

TEST_F(AddElementTest, VideoWithZeroBitRateGivesNoLength) {
  auto bytes = readBytes(fixture("project/video_576i_16x9.mpv"));
  // The byte offsets below hold only if the sequence extension starts right after a 12-byte
  // sequence header. A fixture with quantiser matrices in its header would move it, and the edits
  // would hit other fields.
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 16),
            (std::vector<uint8_t>{0, 0, 1, 0xB5}));
  // The rate is split over two headers and both parts must be cleared. The lower 18 bits lie in
  // bytes 8 and 9 and the top two bits of byte 10, whose other six bits are kept.
  bytes[8] = bytes[9] = 0;  // bit_rate_value
  bytes[10] &= 0x3F;
  // The upper 12 bits of the rate are the low five bits of this byte and the top seven of the
  // next; the masks keep the size extension bits and the marker bit.
  bytes[12 + 6] &= 0xE0;  // bit_rate_extension
  bytes[12 + 7] &= 0x01;
  writeBytes(root / "zero.vbs", bytes);
  addFile((root / "zero.vbs").string());
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.cell(0, kColumnLength), "--:--:--");
  EXPECT_EQ(list.cell(0, kColumnBitrate), "0.0 Mbps");
  EXPECT_EQ(list.cell(0, kColumnFormat), "576i 16:9 @ 25fps");
  EXPECT_EQ(list.row(0).record->durationSeconds, 0.0f);
}

TEST_F(AddElementTest, NonStandardFrameRateDefaultsTo30BeforeTheFormatMessage) {
  auto bytes = readBytes(fixture("project/video_576i_16x9.mpv"));
  // The upper half of the byte holds the aspect ratio and is kept. Unedited, this stream is
  // recognised as 576i 16:9 without a message, so both messages below come from the rate code
  // alone.
  bytes[7] &= 0xF0;  // frame_rate_code 0
  writeBytes(root / "rate.vbs", bytes);
  addFile((root / "rate.vbs").string());
  EXPECT_EQ(
      ui.messageTexts(),
      (std::vector<std::string>{"Frame Rate in stream is non-standard.  Defaulting to 30fps", kNonStandard}));
  ASSERT_EQ(list.rowCount(), 1);
  EXPECT_EQ(list.row(0).record->frameRate, 30.0f);
  EXPECT_EQ(list.cell(0, kColumnFormat), "Based on Video");
}

TEST_F(AddElementTest, TargaDispatchGivesPid100AndTheNextVideo101) {
  writeBytes(root / "t_00000.tga", targaBytes(2, 720, 480, 24));
  // The Targa dialog's PID moves the video counter to one past it, so the stream added next gets
  // 101 and not 33.
  ui.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) { v.pid = 100; }));
  addFile((root / "t_00000.tga").string());
  addFile(copyFixture("project/video_576i_16x9.mpv", "v.vbs"));
  ASSERT_EQ(list.rowCount(), 2);
  EXPECT_EQ(list.cell(0, kColumnPid), "100");
  EXPECT_EQ(list.cell(1, kColumnPid), "101");
  EXPECT_EQ(list.firstVideoRow, 0);
}

TEST_F(AddElementTest, VideoFormatTexts) {
  // The texts are C strings, so STREQ compares their characters where EXPECT_EQ would compare
  // pointers. The double blank before "4:3" at index 2 is part of the text.
  EXPECT_STREQ(VideoFormatText(2), "1080p  4:3 @ 24fps");
  EXPECT_STREQ(VideoFormatText(4), "1080i 16:9 @ 29.97fps");
  EXPECT_STREQ(VideoFormatText(21), "576i 16:9 @ 25fps");
  EXPECT_STREQ(VideoFormatText(23), "480p 16:9 @ 59fps");
  EXPECT_STREQ(VideoFormatText(26), "480i 4:3 @ 29.97fps");
  // 26 is the last listed index; 0, negative and larger values all fall back to the same text
  // instead of reading outside the list.
  for (int other : {0, -1, 27, 1000}) EXPECT_STREQ(VideoFormatText(other), "Based on Video");
}

// A stream file past 4 GiB keeps its whole size, so its Length is not that of the low 32 bits.
TEST_F(AddElementTest, StreamBeyondFourGibibytesKeepsItsLength) {
  std::string path = copyFixture("project/video_576i_16x9.mpv", "big.mpv");
  // 5 368 713 216 bytes at 15 Mbit/s last about 2863 s, or 47:43. The low 32 bits alone are 1 073
  // 745 920 bytes, which would give only about 9:33.
  const uint64_t size = (uint64_t{5} << 30) + 4096;
  // Growing the file with truncate adds zeros without writing them, so on a file system with
  // sparse files the test needs little disk space. The headers at the start stay as copied.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
  addFile(path);
  ASSERT_EQ(list.rowCount(), 1);
  const ElementRecord &record = *list.row(0).record;
  EXPECT_EQ(record.fileBytes, static_cast<int64_t>(size));
  EXPECT_FLOAT_EQ(record.durationSeconds, static_cast<float>(size * 8.0 / 15000000));  // about 48 minutes
  EXPECT_EQ(list.row(0).cells[kColumnLength].substr(0, 6), "00:47:");
}
}  // namespace
}  // namespace plexwright::test
