/*
 * Runs addTarga from the Targa header to the listed Element, against a real settings file in a
 * temporary root. The info dialog is scripted: a test queues an answer in ui.targaAnswers before
 * it calls add, and ui.targaStarts holds the values each dialog opened with. The chosen values are
 * written over the starts of fixed lines of the settings file. Tests therefore take the text
 * beforehand, apply the expected writes with withLines and compare whole files, so that a stray
 * change shows up too.
 */
#include "project/targa_add.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "project/add_element.h"
#include "project/targa_header.h"
#include "project_test_support.h"

namespace plexwright::test {
namespace {

// The default settings file with the given lines' starts overwritten.
std::string withLines(std::string text, std::vector<std::pair<int, std::string>> writes) {
  for (const auto &[line, value] : writes) {
    size_t at = 0;
    // Each step passes one CRLF, so lines count from 0. The line has to exist: on a failed search
    // npos + 2 wraps round to 1 and the write would land in the wrong place.
    for (int i = 0; i < line; ++i) at = text.find("\r\n", at) + 2;
    // Takes out as many characters as it puts in, so the text keeps its length and whatever
    // follows the value on the line stays in its column. The value must fit on the line, or it
    // would run over the CRLF.
    text.replace(at, value.size(), value);
  }
  return text;
}

std::string lineOf(const std::string &text, int line) {
  size_t at = 0;
  for (int i = 0; i < line; ++i) at = text.find("\r\n", at) + 2;
  // Leaves out the CRLF. On a last line without one, the huge count left by npos makes substr
  // return the rest of the text.
  return text.substr(at, text.find("\r\n", at) - at);
}

class TargaAddTest : public ProjectTest {
 protected:
  // The file has 64 pixel bytes whatever size its header claims, so even a 1920 by 1080 image is
  // 82 bytes long.
  std::string targa(const std::string &name, int type, int width, int height, int bits) {
    fs::path path = root / name;
    writeBytes(path, targaBytes(type, width, height, bits));
    return path.string();
  }
  // The extension goes in without its dot and with its case kept. The path must have one, since
  // substr(1) throws on an empty string.
  bool add(const std::string &path) {
    auto ctx = context();
    return addTarga(ctx, path, std::string(fs::path(path).filename()),
                    fs::path(path).extension().string().substr(1));
  }
  std::string settingsText() { return readText(settingsPath()); }
};

TEST_F(TargaAddTest, DefaultFormatFromImageSizeAndStartValues) {
  struct Case {
    int width, height, format;
  };
  // Height 1088 counts as 1080, and 640x480 gets the same format as 720x480. A size that is not
  // known is not rounded to a near one: 700x480 gives 0, the entry for no format chosen.
  const Case cases[] = {{1920, 1080, 5}, {1920, 1088, 5}, {1440, 1080, 8}, {1280, 720, 11}, {960, 720, 17},
                        {720, 480, 26},  {640, 480, 26},  {854, 480, 25},  {720, 576, 22},  {768, 576, 22},
                        {1024, 576, 21}, {1280, 1080, 0}, {1000, 1000, 0}, {700, 480, 0}};
  for (const auto &c : cases) {
    // Cancelling each dialog keeps the list empty and the PID counter at 33 through all the cases.
    ui.targaAnswers.push_back(ScriptedUi::cancel<TargaInfoValues>());
    add(targa("f.tga", 2, c.width, c.height, 24));
    ASSERT_FALSE(ui.targaStarts.empty());
    EXPECT_EQ(ui.targaStarts.back().formatIndex, c.format) << c.width << "x" << c.height;
  }
  const TargaInfoValues &start = ui.targaStarts.front();
  EXPECT_EQ(start.fileName, "f.tga");
  EXPECT_EQ(start.imageType, "Uncompressed RGB");
  EXPECT_EQ(start.width, 1920);
  EXPECT_EQ(start.height, 1080);
  EXPECT_EQ(start.bitsPerPixel, 24);
  EXPECT_EQ(start.pid, 33u);
  EXPECT_EQ(start.frameCount, 30);
  EXPECT_EQ(start.bitRate, 30000000);
  EXPECT_EQ(start.precisionIndex, 0);
  EXPECT_FALSE(start.singleFrame);
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(TargaAddTest, RefusalsLeaveSettingsUntouchedAndShowNoDialog) {
  const std::string before = settingsText();
  const std::string refused =
      "Targas are expected to be RGB, 32 or 24bit, UnCompressed or RLE 8bit Compressed.";
  struct Case {
    int type, bits;
  };
  // The first case has an accepted type but a wrong depth, the next two an accepted depth but a
  // color-mapped type, and the last has neither right.
  for (const Case &c : {Case{2, 16}, Case{1, 24}, Case{9, 32}, Case{3, 8}}) {
    ui.messages.clear();
    EXPECT_FALSE(add(targa("bad.tga", c.type, 720, 480, c.bits)));
    ASSERT_EQ(ui.messageTexts(), std::vector<std::string>{refused}) << c.type << "/" << c.bits;
  }
  // Too short to hold the header.
  ui.messages.clear();
  // Byte 2 gives the accepted type 2, but the file ends before the width, height and depth, so a
  // check of the type alone would let it through.
  writeBytes(root / "short.tga", {0, 0, 2, 0, 0});
  EXPECT_FALSE(add((root / "short.tga").string()));
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{refused});
  // Missing.
  ui.messages.clear();
  // A file that cannot be opened gets its own message with the system's error text, not the one
  // about Targa kinds.
  EXPECT_FALSE(add((root / "missing.tga").string()));
  EXPECT_EQ(ui.messageTexts(),
            std::vector<std::string>{"Couldn't open source file.\nNo such file or directory"});

  EXPECT_TRUE(ui.targaStarts.empty());
  EXPECT_EQ(settingsText(), before);
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(TargaAddTest, TargaThatCannotBeReadIsAnOpenFailure) {
  // A directory, and a regular file whose every read fails (the process's memory at address 0):
  // neither is a Targa of the wrong kind, and neither may be waited on.
  fs::create_directory(root / "folder.tga");
  const std::string before = settingsText();
  // Both paths depend on Linux, where opening them for reading succeeds and the error comes only
  // with the first read.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {{(root / "folder.tga").string(), "Is a directory"}, {"/proc/self/mem", "Input/output error"}};
  for (const auto &c : cases) {
    ui.messages.clear();
    auto ctx = context();
    // Calls addTarga directly because /proc/self/mem has no extension, which the add helper needs.
    EXPECT_FALSE(addTarga(ctx, c.path, "x.tga", "tga")) << c.path;
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Couldn't open source file.\n" + c.text}) << c.path;
    EXPECT_TRUE(ui.targaStarts.empty()) << c.path;
  }
  EXPECT_EQ(settingsText(), before);
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(TargaAddTest, MissingSettingsFileEndsTheAddBeforeTheTarga) {
  // The Targa itself is valid, so only the missing settings file can end the add.
  fs::remove(settingsPath());
  EXPECT_FALSE(add(targa("f.tga", 2, 720, 480, 24)));
  // Two separate messages here, unlike the single two-line one for a Targa that cannot be opened.
  EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{"Couldn't open Encoder Ini file for reading: ",
                                                         "No such file or directory"}));
  // The failed add must not leave a new, empty settings file behind.
  EXPECT_FALSE(fs::exists(settingsPath()));
}

TEST_F(TargaAddTest, OkWritesTheFormatLinesAndListsTheElement) {
  const std::string before = settingsText();
  std::string path = targa("clip_00000.tga", 10, 1920, 1080, 32);
  ui.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) {
    v.formatIndex = 4;
    v.frameCount = 90;
    v.bitRate = 20000000;
    v.pid = 100;
    v.precisionIndex = 2;
  }));
  ASSERT_TRUE(add(path));

  // The order of the entries does not matter, as each goes to a different line. The count is
  // padded to seven digits and a space. A trailing space also ends a number, so "720 " over "1920"
  // reads as 720. The chosen PID is in none of the writes; it goes only to the record and the
  // counter.
  EXPECT_EQ(settingsText(), withLines(before, {{7, "0000090 "},
                                               {24, "0"},
                                               {40, "0"},
                                               {39, "0"},
                                               {33, "1"},
                                               {16, "3"},
                                               {17, "4"},
                                               {26, "2"},
                                               {19, "597"},
                                               {76, "0     "},
                                               {77, "0     "},
                                               {14, "1920 "},
                                               {15, "1080 "},
                                               {18, "20000000"}}));

  ASSERT_EQ(list.rowCount(), 1);
  const ElementRow &row = list.row(0);
  EXPECT_EQ(row.icon, 8);
  // 90 frames at 29.97 per second last 3.003 seconds, shown as 00:00:03.00, and 20000000 bits per
  // second become 20.0 Mbps.
  EXPECT_EQ(row.cells, (std::array<std::string, 6>{"clip_00000.tga", "90 Targas", "00:00:03.00", "100",
                                                   "1080i 16:9 @ 29.97fps", "20.0 Mbps"}));
  const ElementRecord &record = *row.record;
  EXPECT_EQ(record.kind, ElementKind::TargaFrameset);
  EXPECT_EQ(record.filePath, path);
  EXPECT_EQ(record.fileExtension, "tga");
  EXPECT_EQ(record.pid, 100);
  EXPECT_EQ(record.pidText, "100");
  EXPECT_EQ(record.typeText, "90 Targas");
  EXPECT_EQ(record.formatText, "1080i 16:9 @ 29.97fps");
  EXPECT_EQ(record.bitRateText, "20.0 Mbps");
  EXPECT_EQ(record.frameCount, 90);
  EXPECT_EQ(record.frameStep, 3);
  // What the run writes into the settings again before this Element is encoded.
  EXPECT_EQ(record.formatIndex, 4);
  EXPECT_EQ(record.imageWidth, 1920);
  EXPECT_EQ(record.imageHeight, 1080);
  EXPECT_EQ(record.bitRate, 20000000);
  // The size of the given file times the frame count, here 82 * 90 = 7380. Only the first frame
  // exists in the root, so the add does not need the others.
  EXPECT_EQ(record.fileBytes, static_cast<int64_t>(fs::file_size(path) * 90));
  EXPECT_EQ(record.frameRate, 29.97f);
  EXPECT_NEAR(record.durationSeconds, 3.003f, 0.0005f);
  EXPECT_EQ(list.firstVideoRow, 0);
  EXPECT_EQ(state.nextVideoPid, 101);  // the next video Element gets 101
  EXPECT_EQ(state.nextAudioPid, 36);
}

TEST_F(TargaAddTest, PleaseChooseOneKeepsTheFormatLinesAndRunsAtOneFramePerSecond) {
  const std::string before = settingsText();
  ui.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) {
    v.frameCount = 90;
    v.singleFrame = true;
  }));
  ASSERT_TRUE(add(targa("still.TGA", 2, 1000, 1000, 24)));
  EXPECT_EQ(
      settingsText(),
      withLines(
          before,
          {{7, "0000090 "}, {76, "0     "}, {77, "0     "}, {14, "1000 "}, {15, "1000 "}, {18, "30000000"}}));
  const ElementRow &row = list.row(0);
  // With no format to supply a rate, 90 frames at 1 per second last 90 seconds.
  EXPECT_EQ(row.cells[kColumnLength], "00:01:30.00");
  EXPECT_EQ(row.cells[kColumnFormat], "Based on Input");
  EXPECT_EQ(row.record->frameRate, 1.0f);
  // Ticking singleFrame makes this a RepeatedTarga instead of a TargaFrameset.
  EXPECT_EQ(row.record->kind, ElementKind::RepeatedTarga);
  EXPECT_EQ(row.record->fileExtension, "TGA");
}

TEST_F(TargaAddTest, CancelStillWritesSizeAndStartBitRateAndAddsNothing) {
  const std::string before = settingsText();
  ui.targaAnswers.push_back([](const TargaInfoValues &) { return std::optional<TargaInfoValues>(); });
  EXPECT_FALSE(add(targa("f.tga", 2, 720, 576, 24)));
  // A cancel is not free of side effects: the image size and the starting bit rate reach the file,
  // while the frame count and the format lines stay as they were.
  EXPECT_EQ(settingsText(), withLines(before, {{14, "720 "}, {15, "576 "}, {18, "30000000"}}));
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_EQ(state.nextVideoPid, 33);
}

TEST_F(TargaAddTest, ShortSettingsFileReceivesOnlyTheWritesWhoseLinesExist) {
  std::string shortFile;
  for (int i = 0; i < 20; ++i) shortFile += "0               # line " + std::to_string(i) + "\r\n";
  writeText(settingsPath(), shortFile);
  ui.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) { v.frameCount = 300; }));
  ASSERT_TRUE(add(targa("f.tga", 2, 1280, 720, 24)));
  EXPECT_EQ(settingsText(), withLines(shortFile, {{7, "0000300 "},
                                                  {16, "3"},
                                                  {17, "5"},
                                                  {19, "597"},
                                                  {14, "1280 "},
                                                  {15, "720 "},
                                                  {18, "30000000"}}));
  EXPECT_EQ(list.row(0).cells[kColumnType], "300 Targas");
}

TEST_F(TargaAddTest, EightDigitFrameCountRunsPastTheFieldAndAShorterOneStillReadsRight) {
  ui.targaAnswers.push_back(
      ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) { v.frameCount = 12345678; }));
  ASSERT_TRUE(add(targa("f.tga", 2, 720, 480, 24)));
  // Seven digits and a space are the normal width, so an eighth digit takes the place of the
  // space, which moves one column on.
  EXPECT_EQ(lineOf(settingsText(), 7).substr(0, 9), "12345678 ");

  ui.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) { v.frameCount = 90; }));
  ASSERT_TRUE(add(targa("f.tga", 2, 720, 480, 24)));
  std::string line7 = lineOf(settingsText(), 7);
  EXPECT_EQ(line7.substr(0, 8), "0000090 ");
  // The new space in the eighth column stops the parse, so nothing left over from the longer count
  // can join the number.
  EXPECT_EQ(std::strtol(line7.c_str(), nullptr, 10), 90);
}

TEST_F(TargaAddTest, LinesJustLongEnoughOrTooShortKeepTheirEndingsAndTheLinesAfterThem) {
  // The default file with line 7 cut to the seven characters of its count, and the size lines to
  // values shorter than the new ones.
  std::string text = readText(defaultSettingsFile());
  // Unlike withLines, this replaces everything up to the CRLF, so the line and the text after it
  // change length and position.
  auto cut = [&](int line, const std::string &to) {
    size_t at = 0;
    for (int i = 0; i < line; ++i) at = text.find("\r\n", at) + 2;
    text.replace(at, text.find("\r\n", at) - at, to);
  };
  // No room is left for the space that normally follows the count. Writing it anyway would
  // overwrite the carriage return and join this line to the next.
  cut(7, "0000030");
  cut(14, "720");
  cut(15, "480");
  writeText(settingsPath(), text);
  ui.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([](TargaInfoValues &v) {
    v.frameCount = 90;
    v.formatIndex = 5;
  }));
  ASSERT_TRUE(add(targa("f.tga", 2, 1920, 1080, 24)));
  const std::string saved = settingsText();
  EXPECT_EQ(lineOf(saved, 7), "0000090");
  EXPECT_EQ(lineOf(saved, 8), lineOf(text, 8));
  EXPECT_EQ(lineOf(saved, 14), "1920");
  EXPECT_EQ(lineOf(saved, 15), "1080");
  // Every other write landed on its own line.
  EXPECT_EQ(lineOf(saved, 16), lineOf(text, 16));
  EXPECT_EQ(lineOf(saved, 17).substr(0, 2), "5 ");
  EXPECT_EQ(lineOf(saved, 19).substr(0, 4), "597 ");
  EXPECT_EQ(lineOf(saved, 77), lineOf(text, 77));
  EXPECT_EQ(saved.size(), text.size() + 2);
}

TEST_F(TargaAddTest, SettingsThatCannotBeSavedOfferCancelAndAddNothing) {
  fs::path settings = settingsPath();
  ui.targaAnswers.push_back([settings](const TargaInfoValues &start) {
    // Something takes the file's place while the dialog is open.
    fs::remove(settings);
    // A directory cannot be opened for writing even by root, whom permission bits would not stop.
    fs::create_directory(settings);
    return std::optional<TargaInfoValues>(start);
  });
  // Retry tries the save again, which fails the same way and asks a second time; Cancel then ends
  // the add. That makes the two messages expected below.
  ui.messageAnswers = {MessageAnswer::Retry, MessageAnswer::Cancel};
  EXPECT_FALSE(add(targa("f.tga", 2, 720, 480, 24)));
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_EQ(state.nextVideoPid, 33);
  EXPECT_TRUE(ui.unscripted.empty());
}

TEST_F(TargaAddTest, ImageTypeTexts) {
  // 32 and 33 share a text, and 4 stands for a value with no text of its own. Type 0 is not such a
  // value: it has its own text for a file without image data.
  const std::pair<int, const char *> cases[] = {{0, "No Image Data Included"},
                                                {1, "Uncompressed Color-mapped"},
                                                {2, "Uncompressed RGB"},
                                                {3, "Uncompressed B&W"},
                                                {9, "Runlength Enc. Color-map,"},
                                                {10, "Runlength Enc. RGB"},
                                                {11, "Compressed B&W"},
                                                {32, "Compressed Color-map, Mult. Enc."},
                                                {33, "Compressed Color-map, Mult. Enc."},
                                                {4, "Targa File type Unrecognized"}};
  for (const auto &[type, text] : cases) EXPECT_STREQ(targaImageTypeText(static_cast<uint8_t>(type)), text);
}

}  // namespace
}  // namespace plexwright::test
