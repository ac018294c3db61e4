/*
 * Checks the editing of an encoder settings text in which a value is found by its line number,
 * counted from 0, and not by a key. The order of use is LoadSettings, then edits on the loaded
 * bytes, then SaveSettings; bytes() shows the edits before anything is saved. ReplaceLineStart
 * overwrites characters in place, while ReplaceLineValue also lengthens a line that is too short
 * and moves the rest of the file. Both ignore lines that are absent or not writable.
 */
#include "project/encoder_settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "project_test_support.h"

namespace plexwright::test {
namespace {

class EncoderSettingsFileTest : public ProjectTest {};

TEST_F(EncoderSettingsFileTest, DefaultFileHasRoomForEveryWritableLine) {
  std::string text = readText(defaultSettingsFile());
  EncoderSettingsFile settings(defaultSettingsFile().string());
  ASSERT_TRUE(settings.LoadSettings(ui));
  // CR LF only, at least 78 lines.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  ASSERT_GE(settings.lineStart(77), 0);
  // The longest value each writable line receives fits before the line's comment.
  const struct {
    int line;
    size_t longest;
  } room[] = {{7, 11}, {14, 6}, {15, 6}, {16, 1}, {17, 1}, {18, 8}, {19, 3},
              {24, 1}, {26, 1}, {33, 1}, {39, 1}, {40, 1}, {76, 6}, {77, 6}};
  for (const auto &r : room) {
    // lineStart is a byte offset into the loaded bytes. It can index text because both were read
    // from the same unedited file.
    size_t start = static_cast<size_t>(settings.lineStart(r.line));
    size_t end = text.find("\r\n", start);
    size_t comment = text.find('#', start);
    // Also fails when the line has no comment, since the search then finds a # on a later line or
    // none at all.
    ASSERT_LT(comment, end) << r.line;
    EXPECT_GT(comment - start, r.longest) << "line " << r.line;
  }
}

// The shipped file with LF line endings (as an editor here saves it) takes the same values in the
// same lines and is written back with LF, as is a CR LF file with CR LF.
TEST_F(EncoderSettingsFileTest, LfAndCrLfFilesTakeTheSameValuesAndKeepTheirLineEnding) {
  std::string crlf = readText(defaultSettingsFile());
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  // Both runs use the same path, so each returns the saved text before the next run overwrites it.
  auto edited = [&](const std::string &text) {
    writeText(settingsPath(), text);
    EncoderSettingsFile settings(settingsPath().string());
    EXPECT_TRUE(settings.LoadSettings(ui));
    settings.ReplaceLineValue(7, "0000090");
    settings.ReplaceLineValue(14, "720");
    settings.ReplaceLineValue(15, "480");
    settings.ReplaceLineStart(18, "12000000");
    settings.ReplaceLineStart(19, "112");
    // ReplaceLineStart changes only as many characters as it is given, so the trailing blanks are
    // what wipes out a longer old number.
    settings.ReplaceLineStart(77, "0     ");
    EXPECT_TRUE(settings.SaveSettings(ui));
    return readText(settingsPath());
  };
  const std::string fromCrlf = edited(crlf);
  const std::string fromLf = edited(lf);
  // Dropping each CR from the first result gives the LF result only if every edit landed in the
  // same line and column in both files.
  std::string expectedLf;
  for (char c : fromCrlf)
    if (c != '\r') expectedLf += c;
  EXPECT_EQ(fromLf, expectedLf);
  EXPECT_EQ(fromLf.find('\r'), std::string::npos);
  // The newline in front proves that the value starts its line, and the run of blanks that the
  // comment after it has not moved.
  EXPECT_NE(fromLf.find("\n720             # width"), std::string::npos);
  EXPECT_NE(fromLf.find("\n12000000        # bit rate"), std::string::npos);
  EXPECT_NE(fromCrlf.find("\r\n480             # height"), std::string::npos);
  EXPECT_NE(fromCrlf.find("\r\n112             # vbv"), std::string::npos);
}

TEST_F(EncoderSettingsFileTest, ReplaceLineStartOverwritesOnlyWritableExistingLines) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line" + std::to_string(i) + "\r\n";
  writeText(settingsPath(), lines);
  EncoderSettingsFile settings(settingsPath().string());
  ASSERT_TRUE(settings.LoadSettings(ui));
  settings.ReplaceLineStart(7, "AB");           // writable
  settings.ReplaceLineStart(8, "CD");           // not writable
  settings.ReplaceLineStart(0, "EF");           // not writable
  settings.ReplaceLineStart(24, "GH");          // beyond the end
  settings.ReplaceLineStart(19, "0123456789");  // the last line: runs over its CR LF and grows the file
  std::string expected = lines;
  expected.replace(expected.find("line7"), 2, "AB");
  expected.replace(expected.find("line19"), 8, "0123456789");
  const auto &bytes = settings.bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST_F(EncoderSettingsFileTest, LineValueTakesTheBlankOnlyWhereTheLineHasRoomAndKeepsTheLineEnding) {
  // Line 7 holds `before`; the lines around it must keep their places whatever it holds.
  const struct {
    const char *name;
    std::string before;
    std::string value;
    // The value is followed by one blank if the line reaches beyond it: "00000301" becomes
    // "0000090 " and loses the stray 1. A line of the value's length or less gets no blank, and
    // "030" grows by four characters.
    std::string after;
    bool lastLine;  // line 7 is the file's last, without a line ending
  } cases[] = {
      {"Roomy", "0000030         # number of frames", "0000090", "0000090         # number of frames", false},
      {"RoomForTheBlankOnly", "00000301", "0000090", "0000090 ", false},
      {"ExactlyTheValue", "0000030", "0000090", "0000090", false},
      {"Shorter", "030", "0000090", "0000090", false},
      {"Empty", "", "0000090", "0000090", false},
      {"EightDigitsOnTheUsualField", "0000030         #", "12345678", "12345678        #", false},
      {"EightDigitsOnSevenCharacters", "0000030", "12345678", "12345678", false},
      {"LastLineShorter", "030", "0000090", "0000090", true},
      {"LastLineRoomy", "0000030   ", "0000090", "0000090   ", true},
  };
  for (const auto &c : cases) {
    std::string head;
    for (int i = 0; i < 7; ++i) head += "line" + std::to_string(i) + "\r\n";
    const std::string tail = c.lastLine ? "" : "\r\nline8\r\nline9\r\n";
    writeText(settingsPath(), head + c.before + tail);
    EncoderSettingsFile settings(settingsPath().string());
    ASSERT_TRUE(settings.LoadSettings(ui));
    settings.ReplaceLineValue(7, c.value);
    const auto &bytes = settings.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), head + c.after + tail) << c.name;
    if (!c.lastLine) {
      EXPECT_EQ(settings.lineStart(8), static_cast<int64_t>(head.size() + c.after.size() + 2)) << c.name;
    }
  }
}

TEST_F(EncoderSettingsFileTest, LineValueLeavesMissingAndUnwritableLinesAlone) {
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += "line" + std::to_string(i) + "\r\n";
  writeText(settingsPath(), lines);
  EncoderSettingsFile settings(settingsPath().string());
  ASSERT_TRUE(settings.LoadSettings(ui));
  settings.ReplaceLineValue(8, "1");    // not writable
  settings.ReplaceLineValue(14, "42");  // beyond the end
  const auto &bytes = settings.bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), lines);
}

TEST_F(EncoderSettingsFileTest, MissingFileShowsBothMessages) {
  EncoderSettingsFile settings((root / "absent.ini").string());
  // The constructor accepts an absent path; the failure shows only on loading, as two separate
  // messages, the second being the system's error text.
  EXPECT_FALSE(settings.LoadSettings(ui));
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, "Couldn't open Encoder Ini file for reading: ");
  EXPECT_EQ(ui.messages[1].text, "No such file or directory");
}

TEST_F(EncoderSettingsFileTest, SaveClearsReadOnlyAndOffersRetryAndCancel) {
  writeText(settingsPath(), "a\r\nb\r\n");
  EncoderSettingsFile settings(settingsPath().string());
  ASSERT_TRUE(settings.LoadSettings(ui));
  chmod(settingsPath().c_str(), 0444);
  EXPECT_TRUE(settings.SaveSettings(ui));
  EXPECT_TRUE(ui.messages.empty());

  // A path that can never be written: each Retry asks again, Cancel gives up.
  EncoderSettingsFile blocked((root / "no-such-folder" / "Pixenc.ini").string());
  // The first attempt and two retries make three failures and so three messages, which use up the
  // three answers exactly.
  ui.messageAnswers = {MessageAnswer::Retry, MessageAnswer::Retry, MessageAnswer::Cancel};
  EXPECT_FALSE(blocked.SaveSettings(ui));
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].buttons, MessageButtons::RetryCancel);
  EXPECT_EQ(ui.messages[0].text,
            "Couldn't open " + (root / "no-such-folder" / "Pixenc.ini").string() +
                " file for writing.\nPlease assure it is not write protected\nand try again.");
  EXPECT_TRUE(ui.unscripted.empty());
}

}  // namespace
}  // namespace plexwright::test
