// The saved project's text: a project written and read back is the same project, values keep every
// byte and bit, broken texts are refused with their line, and the file reader refuses projects
// whose files are gone.
#include "project/project_file.h"

#include <gtest/gtest.h>

#include <bit>

#include "project/project_storage.h"
#include "project_test_support.h"

namespace plexwright {
namespace {

using test::ProjectTest;
using test::readText;
using test::writeText;

// The name, extension and PID are fixed whatever path is passed, so two records made here can
// share a PID. That is enough for tests that look only at the text and the paths.
ElementRecord videoRecord(const std::string &path) {
  ElementRecord r;
  r.kind = ElementKind::VideoStream;
  r.filePath = path;
  r.fileName = "clip.mpv";
  r.fileExtension = "mpv";
  r.formatText = "480i 4:3 @ 29.97fps";
  r.bitRateText = "6.0 Mbps";
  r.pidText = "33";
  r.bitRate = 6000000;
  r.pid = 33;
  r.fileBytes = 5000000000;  // past 4 GiB
  // 5 000 000 000 bytes * 8 / 6 000 000 bit/s. The quotient has no exact float value, so the
  // written digits must be enough to bring back the same bits.
  r.durationSeconds = 6666.6665f;
  r.frameRate = 29.97f;
  return r;
}

ElementRecord targaRecord(const std::string &path) {
  ElementRecord r;
  r.kind = ElementKind::TargaFrameset;
  r.filePath = path;
  r.fileName = "f00001.tga";
  // Upper case although the name ends in ".tga": the round trip then shows that the stored
  // extension is kept and not derived from the name again.
  r.fileExtension = "TGA";
  r.formatText = "1080i 16:9 @ 29.97fps";
  r.bitRateText = "30.0 Mbps";
  r.pidText = "100";
  r.typeText = "90 Targas";
  r.bitRate = 30000000;
  r.pid = 100;
  r.frameCount = 90;
  // One frame is 1920 * 1080 pixels of 3 bytes plus an 18-byte Targa header: 6 220 800 + 18.
  r.fileBytes = 90 * 6220818;
  r.durationSeconds = 90 / 29.97f;
  r.frameRate = 29.97f;
  r.frameStep = 2;
  r.imageWidth = 1920;
  r.imageHeight = 1080;
  r.formatIndex = 4;
  return r;
}

// Two programs of different sizes, three kinds of Element and termination switched on, so that a
// lost section, a mixed-up order or an ignored flag shows in the round trip. The audio record
// leaves duration and frame rate at their defaults.
ProjectDescription sampleProject() {
  ProjectDescription project;
  project.outputPath = "/srv/out/show.mpg";
  project.terminationOn = true;
  ElementRecord audio;
  audio.kind = ElementKind::Ac3Audio;
  audio.filePath = "/srv/in/sound.ac3";
  audio.fileName = "sound.ac3";
  audio.fileExtension = "ac3";
  audio.formatText = "Dolby Digital";
  audio.bitRateText = "-----";
  audio.pidText = "36";
  audio.pid = 36;
  audio.bitRate = 384000;
  audio.fileBytes = 123456;
  project.programs.push_back({videoRecord("/srv/in/clip.mpv"), audio});
  project.programs.push_back({targaRecord("/srv/frames/f00001.tga")});
  return project;
}

// Compares field by field so that a failure names the field. A field added to ElementRecord needs
// a line here, or its loss in the file goes unnoticed.
void expectSameRecord(const ElementRecord &a, const ElementRecord &b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.filePath, b.filePath);
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_EQ(a.fileExtension, b.fileExtension);
  EXPECT_EQ(a.formatText, b.formatText);
  EXPECT_EQ(a.bitRateText, b.bitRateText);
  EXPECT_EQ(a.pidText, b.pidText);
  EXPECT_EQ(a.typeText, b.typeText);
  EXPECT_EQ(a.bitRate, b.bitRate);
  EXPECT_EQ(a.pid, b.pid);
  EXPECT_EQ(a.frameCount, b.frameCount);
  EXPECT_EQ(a.fileBytes, b.fileBytes);
  // Bit for bit: the run's duration and PCR come from these.
  EXPECT_EQ(std::bit_cast<uint32_t>(a.durationSeconds), std::bit_cast<uint32_t>(b.durationSeconds));
  EXPECT_EQ(std::bit_cast<uint32_t>(a.frameRate), std::bit_cast<uint32_t>(b.frameRate));
  EXPECT_EQ(a.frameStep, b.frameStep);
  EXPECT_EQ(a.imageWidth, b.imageWidth);
  EXPECT_EQ(a.imageHeight, b.imageHeight);
  EXPECT_EQ(a.formatIndex, b.formatIndex);
}

TEST(ProjectFile, WrittenAndReadBackIsTheSameProject) {
  const ProjectDescription project = sampleProject();
  const std::string text = writeProjectText(project);
  const ProjectParse parse = parseProjectText(text);
  ASSERT_TRUE(parse.project) << parse.error;
  EXPECT_EQ(parse.project->outputPath, project.outputPath);
  EXPECT_TRUE(parse.project->terminationOn);
  // The sizes are asserted before the loops index into both projects, since a missing program or
  // Element would otherwise be read out of range.
  ASSERT_EQ(parse.project->programs.size(), 2u);
  ASSERT_EQ(parse.project->programs[0].size(), 2u);
  ASSERT_EQ(parse.project->programs[1].size(), 1u);
  for (size_t p = 0; p < 2; ++p)
    for (size_t e = 0; e < project.programs[p].size(); ++e)
      expectSameRecord(parse.project->programs[p][e], project.programs[p][e]);
  // Writing the parsed project again must give the identical text, which shows that saving an
  // opened project without changes does not alter its file.
  EXPECT_EQ(writeProjectText(*parse.project), text);
}

// Pins the text byte for byte, including the order of the keys. Numbers that this kind does not
// use are written as 0 and an empty text as a bare "type-text=", so each key is present in a
// written Element.
TEST(ProjectFile, TextLooksAsDocumented) {
  ProjectDescription project;
  project.outputPath = "/srv/out/show.mpg";
  ElementRecord audio;
  audio.kind = ElementKind::MpegAudio;
  audio.filePath = "/srv/in/a.mpa";
  audio.fileName = "a.mpa";
  audio.fileExtension = "mpa";
  audio.formatText = "MPEG1 Layer 2 Audio";
  audio.bitRateText = "256.0 kbps";
  audio.pidText = "36";
  audio.pid = 36;
  audio.bitRate = 256000;
  audio.fileBytes = 3750000;
  audio.durationSeconds = 117.1875f;
  audio.frameRate = 30.0f;
  project.programs.push_back({audio});
  EXPECT_EQ(writeProjectText(project),
            "# Plexwright project\n[Project]\nformat=1\noutput=/srv/out/show.mpg\ntermination=off\n\n"
            "[Program]\n\n[Element]\nkind=mpeg-audio\npath=/srv/in/a.mpa\nname=a.mpa\nextension=mpa\npid=36\n"
            "bitrate=256000\nframes=0\nframe-step=0\nbytes=3750000\nduration=117.1875\nframe-rate=30\nwidth=0\n"
            "height=0\nformat=0\n"
            "format-text=MPEG1 Layer 2 Audio\nbitrate-text=256.0 kbps\npid-text=36\ntype-text=\n");
}

TEST(ProjectFile, PathsKeepEveryByte) {
  ProjectDescription project;
  // Each odd character would break a plain key=value line: the newline would end it, "[Element]"
  // would then start a section, the backslash would begin an escape, and the final blank would be
  // trimmed. The writer has to escape what the parser would otherwise interpret.
  project.outputPath = "/srv/out/a\\b=c\n[Element]\r\tx\x01\x7f\xc3\xa9 .mpg ";
  // Inside a value # and ; are ordinary characters; they must not cut off the path.
  project.programs.push_back({videoRecord("/in/ # not a comment;.mpv")});
  const ProjectParse parse = parseProjectText(writeProjectText(project));
  ASSERT_TRUE(parse.project) << parse.error;
  EXPECT_EQ(parse.project->outputPath, project.outputPath);
  EXPECT_EQ(parse.project->programs[0][0].filePath, project.programs[0][0].filePath);
}

TEST(ProjectFile, HandWrittenProjectWithCrLfAndDefaults) {
  // A byte order mark, a comment starting with ;, CR LF endings and blanks around keys and values
  // are all accepted, though the writer produces none of them.
  const ProjectParse parse = parseProjectText(
      "\xEF\xBB\xBF; made by hand\r\n[Project]\r\nformat = 1\r\noutput=/o/x.mpg\r\ntermination = on \r\n"
      "[Program]\r\n[Element]\r\nkind = ac3\r\npath=/in/sound.AC3\r\npid = 40\r\n");
  ASSERT_TRUE(parse.project) << parse.error;
  EXPECT_TRUE(parse.project->terminationOn);
  const ElementRecord &element = parse.project->programs.at(0).at(0);
  EXPECT_EQ(element.kind, ElementKind::Ac3Audio);
  // The file gives no name, extension or PID text. The first two are taken from the path with
  // their case kept, the last from the number 40.
  EXPECT_EQ(element.fileName, "sound.AC3");
  EXPECT_EQ(element.fileExtension, "AC3");
  EXPECT_EQ(element.pid, 40);
  EXPECT_EQ(element.pidText, "40");
}

TEST(ProjectFile, BrokenTextsAreRefusedWithTheirLine) {
  const std::string head = "[Project]\nformat=1\noutput=/o/x.mpg\n";
  struct Case {
    // A std::string because one case contains a real NUL byte, which would end a C string early.
    // The case with \\x00 is different: its text holds the escape, and the NUL appears only on
    // decoding.
    std::string text;
    const char *error;
  };
  // The numeric cases sit one past each upper limit (8192, 2147483648, 6, 27, 65536), so a check
  // that is off by one fails here.
  const Case cases[] = {
      {"", "line 1: no [Project] section: this is not a Plexwright project"},
      {"\x89PNG\r\n", "line 1: expected [Section] or key=value"},
      {"[Project]\noutput=/o/x.mpg\n[Program]\n", "line 3: the [Project] section has no format line"},
      {"[Project]\nformat=1\n", "line 2: the [Project] section names no output"},
      {"[Project]\nformat=2\noutput=/o\n",
       "line 2: format 2 is of a newer Plexwright; this one reads format 1"},
      {"[Program]\n" + head, "line 1: [Program] before [Project]"},
      {head + "[Element]\n", "line 4: [Element] before any [Program]"},
      {head + "[Project]\n", "line 4: a second [Project] section"},
      {head + "[Programme]\n", "line 4: unknown section [Programme]"},
      {head + "[Program\n", "line 4: a section header ends with ]"},
      {head + "colour=red\n", "line 4: unknown key \"colour\" in the [Project] section"},
      {head + "output=/o/y.mpg\n", "line 4: \"output\" a second time"},
      {head + "termination=maybe\n", "line 4: termination: expected on or off"},
      {head + "[Program]\npid=33\n", "line 5: a [Program] section holds no keys; its Elements follow it"},
      {head + "[Program]\n[Element]\npath=/a.mpv\n[Element]\n", "line 7: the Element above has no kind"},
      {head + "[Program]\n[Element]\nkind=video\n", "line 6: the Element above has no path"},
      {head + "[Program]\n[Element]\nkind=mpeg2\n",
       "line 6: kind: expected video, mpeg-audio, ac3, repeated-targa or targa-frameset"},
      {head + "[Program]\n[Element]\npid=8192\n", "line 6: pid: expected a whole number from 0 to 8191"},
      {head + "[Program]\n[Element]\npid=-1\n", "line 6: pid: expected a whole number from 0 to 8191"},
      {head + "[Program]\n[Element]\npid=33x\n", "line 6: pid: expected a whole number from 0 to 8191"},
      {head + "[Program]\n[Element]\nbitrate=2147483648\n",
       "line 6: bitrate: expected a whole number from 0 to 2147483647"},
      {head + "[Program]\n[Element]\nframe-step=6\n",
       "line 6: frame-step: expected a whole number from 0 to 5"},
      {head + "[Program]\n[Element]\nformat=27\n", "line 6: format: expected a whole number from 0 to 26"},
      {head + "[Program]\n[Element]\nwidth=65536\n", "line 6: width: expected a whole number from 0 to 65535"},
      {head + "[Program]\n[Element]\nduration=nan\n", "line 6: duration: expected a number of at least 0"},
      {head + "[Program]\n[Element]\nframe-rate=-1\n", "line 6: frame-rate: expected a number of at least 0"},
      {head + "[Program]\n[Element]\nframe-rate=1e99\n",
       "line 6: frame-rate: expected a number of at least 0"},
      {head + "[Program]\n[Element]\nspeed=1\n", "line 6: unknown key \"speed\" in an [Element] section"},
      {head + "[Program]\n[Element]\npath=/a\\x00b\n", "line 6: a value holds a NUL byte"},
      {head + "[Program]\n[Element]\npath=/a" + std::string(1, '\0') + "b\n",
       "line 6: a value holds a NUL byte"},
      {head + "[Program]\n[Element]\npath=/a\\q\n", "line 6: unknown escape \\q"},
      {head + "[Program]\n[Element]\npath=/a\\x4\n", "line 6: \\x needs two hexadecimal digits"},
      {head + "[Program]\n[Element]\npath=/a\\\n", "line 6: a value ends in a lone backslash"},
      {"key=1\n", "line 1: a key outside any section"},
  };
  for (const Case &c : cases) {
    const ProjectParse parse = parseProjectText(c.text);
    EXPECT_FALSE(parse.project) << c.text;
    EXPECT_EQ(parse.error, c.error) << c.text;
  }
}

TEST(ProjectFile, TreeRoundTripAndPidCounters) {
  const ProjectDescription project = sampleProject();
  ProjectTree tree;
  ProjectState state;
  // Set beforehand so that the check below proves applyProject clears it. A reset left pending
  // would set aside the counters just derived from the project.
  state.resetPidsPending = true;
  // Fills the tree and also moves both counters past the highest PID in use, so new Elements do
  // not collide with loaded ones. Targas count as video: the larger of 33 and 100, plus 1, is 101.
  applyProject(project, tree, state);
  ASSERT_TRUE(tree.root());
  EXPECT_EQ(tree.root()->text, "/srv/out/show.mpg");
  // The tree has three levels: the output file at the root, one node for each program below it,
  // and the Elements below those.
  ASSERT_EQ(tree.root()->children.size(), 2u);
  EXPECT_EQ(tree.root()->children[0]->children[0]->text, "Video Element");
  EXPECT_EQ(tree.root()->children[1]->children[0]->text, "Targa Frameset");
  EXPECT_TRUE(state.terminationOn);
  // After the project's own PIDs: video 33 and 100, audio 36.
  EXPECT_EQ(state.nextVideoPid, 101);
  EXPECT_EQ(state.nextAudioPid, 37);
  EXPECT_FALSE(state.resetPidsPending);
  // describeProject needs both arguments, because the termination flag lives in the state and the
  // rest in the tree.
  EXPECT_EQ(writeProjectText(describeProject(tree, state)), writeProjectText(project));
}

class ProjectStorageTest : public ProjectTest {};

TEST_F(ProjectStorageTest, SavedFileLoadsWithRelativePathsFromItsFolder) {
  const std::string video = copyFixture("video_480i.m2v", "media/clip.mpv");
  ProjectDescription project;
  project.outputPath = (root / "show.mpg").string();
  // Stored relative to the project file. The loader resolves it against that file's folder, not
  // the working directory, so a project can be moved together with its media.
  project.programs.push_back({videoRecord("media/clip.mpv")});
  const std::string path = (root / "show.pwp").string();
  // saveProjectFile returns a message on failure and nothing on success, so false is the good
  // result here and in the tests below.
  ASSERT_FALSE(saveProjectFile(path, writeProjectText(project)));
  EXPECT_EQ(readText(path), writeProjectText(project));
  const ProjectLoad load = loadProjectFile(path);
  ASSERT_TRUE(load.project) << load.message;
  EXPECT_EQ(load.project->programs[0][0].filePath, video);
}

TEST_F(ProjectStorageTest, MissingFilesAreListed) {
  copyFixture("video_480i.m2v", "clip.mpv");
  ProjectDescription project;
  project.outputPath = (root / "show.mpg").string();
  // One of the two files exists and must stay out of the message. The Targa frameset below is
  // looked up by the path of its first frame.
  project.programs.push_back(
      {videoRecord((root / "clip.mpv").string()), videoRecord((root / "gone.mpv").string())});
  project.programs.push_back({targaRecord((root / "frames/f00001.tga").string())});
  const std::string path = (root / "show.pwp").string();
  ASSERT_FALSE(saveProjectFile(path, writeProjectText(project)));
  const ProjectLoad load = loadProjectFile(path);
  EXPECT_FALSE(load.project);
  // All missing files are listed in project order, not just the first, and a single missing one is
  // enough to refuse the whole project.
  EXPECT_EQ(load.message, "The project " + path + " names files that are not there:\n    " +
                              (root / "gone.mpv").string() + "\n    " +
                              (root / "frames/f00001.tga").string() + "\nThe project was not opened.");
}

TEST_F(ProjectStorageTest, UnreadableOrWrongFilesAreRefused) {
  const std::string missing = (root / "none.pwp").string();
  EXPECT_EQ(loadProjectFile(missing).message,
            "Couldn't open the project file " + missing + ": No such file or directory");
  // A folder can be opened for reading on POSIX systems, so a successful open does not prove that
  // there is a file to read.
  EXPECT_EQ(loadProjectFile(root.string()).message,
            "The project file " + root.string() + " is not a regular file.");
  const std::string garbage = (root / "garbage.pwp").string();
  writeText(garbage, "[Project]\nformat=1\noutput=/o.mpg\nsize=9\n");
  EXPECT_EQ(loadProjectFile(garbage).message,
            "The project file " + garbage +
                " cannot be read: line 4: unknown key \"size\" in the [Project] "
                "section");
  const std::string huge = (root / "huge.pwp").string();
  // One byte over the limit, the smallest size that must be refused. If this text reached the
  // parser, the message would be about its content and not its size.
  writeText(huge, std::string(kMaxProjectFileBytes + 1, '#'));
  EXPECT_EQ(loadProjectFile(huge).message,
            "The project file " + huge + " is larger than any project (16 MB); it was not opened.");
}

TEST_F(ProjectStorageTest, FailedSaveKeepsTheLastGoodFile) {
  const std::string path = (root / "show.pwp").string();
  ASSERT_FALSE(saveProjectFile(path, "first"));
  const std::string unwritable = (root / "no-such-folder/show.pwp").string();
  auto problem = saveProjectFile(unwritable, "x");
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem, "Couldn't save the project to " + unwritable + ": No such file or directory");
  // Saving to an existing path replaces the content completely: "second" must stand alone, with
  // nothing left of "first".
  ASSERT_FALSE(saveProjectFile(path, "second"));
  EXPECT_EQ(readText(path), "second");
  // No temporary file is left beside it.
  int entries = 0;
  // Counts the entries other than Pixenc.ini, each comparison adding 0 or 1. The single one
  // expected is show.pwp, so the failed save must not have created its folder either.
  for (const auto &entry : test::fs::directory_iterator(root))
    entries += entry.path().filename() != "Pixenc.ini";
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace plexwright
