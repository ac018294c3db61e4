/*
 * Drives importTransportStream from a scripted dialog answer to its visible results: rows in the
 * element list, PID counters, messages, extraction windows and files on disk. Each test copies a
 * fixture, queues an answer and calls the import, which handles video before audio. For each
 * chosen stream an output path is checked, the stream is extracted, and the extracted file is then
 * added to the list. Some tests let the real library extract, while others put in a small function
 * that records PIDs or counts calls. List, tree and counters live as long as the test, so a second
 * import meets what the first one left.
 */
#include "project/transport_stream_import.h"

#include <gtest/gtest.h>

#include "project/add_element.h"
#include "project_test_support.h"

namespace plexwright::test {
namespace {

// Compared as a whole string, so a change of wording or punctuation in the importer fails the
// tests that expect it.
const char *kVideoFailed =
    "Video Extraction Failed. Please verify the stream is valid and the PID's are correct.";
const char *kAudioFailed =
    "Audio Extraction Failed. Please verify the stream is valid and the PID's are correct.";

// The path is quoted as it was entered in the dialog, not as the file it resolves to. For a hard
// link to clip.vbs the message names hard.vbs.
std::string inUse(const std::string &path) {
  return "Extracting into " + path +
         " would overwrite the file of an Element already in the project.\nPlease choose another output "
         "file.";
}

// One import per call, with one queued dialog answer. A test that needs a replacement extractor
// must assign demux before it calls import.
class ImportTest : public ProjectTest {
 protected:
  void import(const std::string &path, ScriptedUi::Answer<TransportStreamValues> answer) {
    // Queued before the import starts, because the import asks for it while it is running.
    ui.transportStreamAnswers.push_back(std::move(answer));
    auto ctx = context();
    // An empty function keeps the extractor that context() supplied, so tests that leave demux
    // unset run the real extraction.
    if (demux) ctx.demux = demux;
    ctx.project = &tree;
    importTransportStream(ctx, path);
  }
  // The second argument is the output path and the third the PID. A return of 0 means success; the
  // tests use -1 and -9 for failure.
  DemuxFunction demux;
  // Belongs to the fixture rather than to a single call, so elements placed here by a test are
  // seen by the import that follows.
  ProjectTree tree;
};

TEST_F(ImportTest, DefaultOutputPathsReplaceOnlyTheFilesOwnExtension) {
  // The directory carries the same extension as the file, so replacing the first ".mpg" in the
  // path would wrongly give a directory x.vbs. The second copy checks that an upper-case extension
  // is replaced as well.
  std::string lower = copyFixture("project/av.ts", "x.mpg/show.mpg");
  std::string upper = copyFixture("project/av.ts", "x.mpg/show.MPG");
  // Values away from the usual 33 and 36 show which dialog fields follow the counters: the insert
  // PIDs become 40 and 50, while the extraction PIDs stay at 33 and 36.
  state.nextVideoPid = 40;
  state.nextAudioPid = 50;
  import(lower, ScriptedUi::cancel<TransportStreamValues>());
  import(upper, ScriptedUi::cancel<TransportStreamValues>());
  // Stops the test here, since the loop below would pass without checking anything if no dialog
  // had been opened.
  ASSERT_EQ(ui.transportStreamStarts.size(), 2u);
  for (const auto &start : ui.transportStreamStarts) {
    EXPECT_EQ(start.videoPath, (root / "x.mpg" / "show.vbs").string());
    EXPECT_EQ(start.audioPath, (root / "x.mpg" / "show.ac3").string());
    EXPECT_FALSE(start.extractVideo);
    EXPECT_FALSE(start.extractAudio);
    EXPECT_EQ(start.videoPid, 33);
    EXPECT_EQ(start.audioPid, 36);
    EXPECT_EQ(start.videoInsertPid, 40);
    EXPECT_EQ(start.audioInsertPid, 50);
  }
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_TRUE(ui.extractionWindows.empty());
}

TEST_F(ImportTest, BothBoxesOffExtractsNothing) {
  int calls = 0;
  // The comma expression counts the call and then returns 0, so an unwanted call would look like a
  // successful extraction and show up in the count.
  demux = [&](const std::string &, const std::string &, int32_t) { return ++calls, 0; };
  import(copyFixture("project/av.ts", "show.mpg"), ScriptedUi::ok<TransportStreamValues>());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(list.rowCount(), 0);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ImportTest, ExtractsVideoAndAc3AndInsertsThemWithTheChosenPids) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  // Taken before the import, to show at the end that extracting leaves the size of the input
  // unchanged.
  const auto before = fs::file_size(ts);
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) {
    v.extractVideo = v.extractAudio = true;
  // Both differ from the counters' 33 and 36, so the rows below prove that the dialog's values are
  // used for the elements.
  v.videoInsertPid = 100;
  v.audioInsertPid = 101;
}));
EXPECT_TRUE(ui.messages.empty());
ASSERT_EQ(list.rowCount(), 2);
EXPECT_EQ(list.cell(0, kColumnFileName), "show.vbs");
EXPECT_EQ(list.cell(0, kColumnPid), "100");
EXPECT_EQ(list.cell(0, kColumnFormat), "576i 16:9 @ 25fps");
EXPECT_EQ(list.row(0).record->filePath, (root / "show.vbs").string());
EXPECT_EQ(list.row(0).record->fileExtension, "vbs");
EXPECT_EQ(list.cell(1, kColumnFileName), "show.ac3");
EXPECT_EQ(list.cell(1, kColumnPid), "101");
EXPECT_EQ(list.cell(1, kColumnFormat), "Dolby Digital");
// Each family's counter still advances by one.
EXPECT_EQ(state.nextVideoPid, 34);
// The audio counter goes from 36 to 37. Had it followed the chosen PID 101, it would now be 102.
EXPECT_EQ(state.nextAudioPid, 37);
// The extracted streams are the elementary streams that went in.
EXPECT_EQ(readBytes(root / "show.vbs"), readBytes(fixture("project/video_576i_16x9.mpv")));
EXPECT_EQ(readBytes(root / "show.ac3"), readBytes(fixture("audio_48k.ac3")));
EXPECT_EQ(fs::file_size(ts), before);

// One window per extracted stream, video first. The size is asserted because the next lines index
// into the vector.
ASSERT_EQ(ui.extractionWindows.size(), 2u);
EXPECT_EQ(ui.extractionWindows[0].clip, ExtractionClip::Video);
EXPECT_EQ(ui.extractionWindows[0].text, "Extracting Video Stream.\nThis may take a while ...");
EXPECT_EQ(ui.extractionWindows[1].clip, ExtractionClip::Audio);
EXPECT_EQ(ui.extractionWindows[1].text, "Extracting Audio Stream.\nThis may take a while ...");
// Counts windows still open, so each window shown during an extraction must have been closed
// again.
EXPECT_EQ(ui.extractionWindowsOpen, 0);
}  // namespace

TEST_F(ImportTest, MpegAudioOutputRunsTheMpegAudioSteps) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  // An .mpa output leads to a second dialog, for the audio frame rate, so its answer has to be
  // waiting before the import begins.
  ui.audioFrameRateAnswers.push_back(ScriptedUi::ok<AudioFrameRateValues>());
  import(ts, ScriptedUi::ok<TransportStreamValues>([&](TransportStreamValues &v) {
    v.extractAudio = true;
  // PID 37 carries the MPEG audio of this fixture; the default, 36, is its AC-3 stream.
  v.audioPid = 37;
  v.audioPath = (root / "show.mpa").string();
}));
ASSERT_EQ(list.rowCount(), 1);
EXPECT_EQ(list.cell(0, kColumnFormat), "MPEG1 Layer 2 Audio");
EXPECT_EQ(list.row(0).record->fileExtension, "mpa");
EXPECT_EQ(ui.audioFrameRateStarts.size(), 1u);
}  // namespace plexwright::test

// The extension is judged only when the file is added, after the extraction. The written file
// therefore stays on disk, while no row appears and the audio counter keeps its 36.
TEST_F(ImportTest, AnMp2OutputIsExtractedThenRefused) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  import(ts, ScriptedUi::ok<TransportStreamValues>([&](TransportStreamValues &v) {
    v.extractAudio = true;
  v.audioPid = 37;
  v.audioPath = (root / "show.mp2").string();
}));
EXPECT_EQ(ui.messageTexts(),
          std::vector<std::string>{"File extracted, but its extension doesn't match expected "
                                   "extensions.  Please use .ac3, .vba, or .mpa"});
EXPECT_GT(fs::file_size(root / "show.mp2"), 0u);
EXPECT_EQ(list.rowCount(), 0);
EXPECT_EQ(state.nextAudioPid, 36);
}

// Here the extraction itself succeeds and it is the add that fails, because show.vbs now holds
// AC-3. That ends the whole import, unlike a failed extraction, after which the audio step still
// runs.
TEST_F(ImportTest, ExtractedVideoThatIsNotVideoEndsTheAddWithoutTheAudioStep) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) {
    v.extractVideo = v.extractAudio = true;
  v.videoPid = 36;  // the AC-3 stream
}));
EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Invalid Video File"});
// Audio was ticked too, so a second window would mean that its step had started.
EXPECT_EQ(ui.extractionWindows.size(), 1u);
EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ImportTest, FailedVideoExtractionStillRunsTheAudioStep) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  std::vector<int32_t> pids;
  demux = [&](const std::string &, const std::string &output, int32_t pid) {
    pids.push_back(pid);
    if (pid == 33) return -9;
    fs::copy_file(fixture("audio_48k.ac3"), output, fs::copy_options::overwrite_existing);
    return 0;
  };
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) { v.extractVideo = v.extractAudio = true;
}));
EXPECT_EQ(pids, (std::vector<int32_t>{33, 36}));
EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{kVideoFailed});
ASSERT_EQ(list.rowCount(), 1);
EXPECT_EQ(list.cell(0, kColumnFileName), "show.ac3");
EXPECT_EQ(list.cell(0, kColumnPid), "36");
// No video element was added, so no video PID was used up and the counter stays at 33.
EXPECT_EQ(state.nextVideoPid, 33);
EXPECT_EQ(ui.extractionWindowsOpen, 0);
}

TEST_F(ImportTest, LibraryRefusesAPidBeyondTheTransportRange) {
  // Whatever the library's state, a PID it cannot carry never becomes an Element.
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) {
    v.extractVideo = v.extractAudio = true;
  // A PID has 13 bits, so 8191 is the highest a transport packet can carry and 9000 cannot match.
  // No demux is set here, so the refusal comes from the real extractor.
  v.videoPid = v.audioPid = 9000;
}));
EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{kVideoFailed, kAudioFailed}));
EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ImportTest, WindowThatCannotBeCreatedIsReportedAndTheExtractionRuns) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  ui.extractionWindowFails = true;
  int calls = 0;
  // Failing both extractions keeps the add step out of the way, so the messages show only the
  // window errors and the extraction errors, in the order they arise.
  demux = [&](const std::string &, const std::string &, int32_t) { return ++calls, -1; };
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) { v.extractVideo = v.extractAudio = true;
}));
EXPECT_EQ(calls, 2);
EXPECT_EQ(ui.messageTexts(),
          (std::vector<std::string>{"Error creating Video Extraction Dialog", kVideoFailed,
                                    "Error creating Audio Extraction Dialog", kAudioFailed}));
}

// The input is not an element of the project, so the refusal uses the general extraction message
// rather than the one about overwriting an element's file.
TEST_F(ImportTest, OutputOverTheInputIsRefusedAndTheInputKept) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  const auto original = readBytes(ts);
  int calls = 0;
  // Would report success if it were called, so only a check made before the extraction can produce
  // the failure message.
  demux = [&](const std::string &, const std::string &, int32_t) { return ++calls, 0; };
  import(ts, ScriptedUi::ok<TransportStreamValues>([&](TransportStreamValues &v) {
    v.extractVideo = true;
  v.videoPath = ts;
}));
EXPECT_EQ(calls, 0);
EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{kVideoFailed});
EXPECT_EQ(readBytes(ts), original);
}

TEST_F(ImportTest, AudioOverTheListedVideoIsRefusedAndTheVideoKept) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  std::vector<int32_t> pids;
  demux = [&](const std::string &, const std::string &output, int32_t pid) {
    pids.push_back(pid);
    // Writes content that fits the requested PID, so the video is accepted and listed before the
    // audio step checks its output path.
    fs::copy_file(fixture(pid == 33 ? "project/video_576i_16x9.mpv" : "audio_48k.ac3"), output,
                  fs::copy_options::overwrite_existing);
    return 0;
  };
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) {
    v.extractVideo = v.extractAudio = true;
  // The shared path is free when the video step checks it. Once the video is listed, the same path
  // belongs to an element and the audio step must refuse it.
  v.audioPath = v.videoPath;
}));
EXPECT_EQ(pids, std::vector<int32_t>{33});
EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{inUse((root / "show.vbs").string())});
ASSERT_EQ(list.rowCount(), 1);
EXPECT_EQ(readBytes(root / "show.vbs"), readBytes(fixture("project/video_576i_16x9.mpv")));
}

TEST_F(ImportTest, ImportingTheSameStreamTwiceKeepsTheFilesOfTheListedElements) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  auto both = [](TransportStreamValues &v) { v.extractVideo = v.extractAudio = true; };
  import(ts, ScriptedUi::ok<TransportStreamValues>(both));
  ASSERT_EQ(list.rowCount(), 2);
  const auto video = readBytes(root / "show.vbs");
  const auto audio = readBytes(root / "show.ac3");
  // Two empty results would compare equal later on, so the files must be shown to have content
  // first.
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(audio.empty());

  // Other PIDs this time: written over the listed files, they would leave rows whose files hold
  // the wrong stream.
  import(ts, ScriptedUi::ok<TransportStreamValues>([](TransportStreamValues &v) {
    v.extractVideo = v.extractAudio = true;
  // PID 36 is the AC-3 stream, so an accepted extraction would put audio into show.vbs. The audio
  // PID 0x1FFE is 8190, still within 13 bits, so its range is no reason for a refusal.
  v.videoPid = 36;
  v.audioPid = 0x1FFE;
}));
// Both outputs are refused, the audio step still running after the video's refusal.
EXPECT_EQ(ui.messageTexts(), (std::vector<std::string>{inUse((root / "show.vbs").string()),
                                                       inUse((root / "show.ac3").string())}));
EXPECT_EQ(list.rowCount(), 2);
EXPECT_EQ(readBytes(root / "show.vbs"), video);
EXPECT_EQ(readBytes(root / "show.ac3"), audio);
EXPECT_EQ(ui.extractionWindows.size(), 2u);  // the second import extracted nothing
// Both counters show only the first import's step, 33 to 34 and 36 to 37; refused outputs take no
// PID.
EXPECT_EQ(state.nextVideoPid, 34);
EXPECT_EQ(state.nextAudioPid, 37);
}

TEST_F(ImportTest, OutputThatAnInsertedElementUsesIsRefusedUnderAnyName) {
  std::string ts = copyFixture("project/av.ts", "show.mpg");
  const std::string clip = copyFixture("project/video_576i_16x9.mpv", "clip.vbs");
  const std::string tone = copyFixture("audio_48k.ac3", "tone.ac3");
  // These elements sit in a program of the tree and not in the list, which stays empty, so the
  // refusals can come only from looking through the tree.
  tree.setRoot((root / "out.ts").string());
  std::vector<std::unique_ptr<ElementRecord>> records;
  for (const std::string &path : {clip, tone}) {
    records.push_back(std::make_unique<ElementRecord>());
    records.back()->filePath = path;
  }
  tree.appendProgram(tree.root(), std::move(records));
  // The directory must exist for the path through sub/.. to resolve on disk.
  fs::create_directory(root / "sub");
  // A hard link has a path of its own that no tidying of the text turns into clip.vbs; only
  // comparing the files themselves finds the match.
  fs::create_hard_link(clip, root / "hard.vbs");
  fs::create_symlink(tone, root / "soft.ac3");
  int calls = 0;
  demux = [&](const std::string &, const std::string &, int32_t) { return ++calls, 0; };
  const struct {
    const char *name;
    std::string videoPath;  // empty: no video step
    std::string audioPath;  // empty: no audio step
  } cases[] = {
      {"SamePath", clip, ""},
      {"OtherSpelling", (root / "sub" / ".." / "clip.vbs").string(), ""},
      {"HardLink", (root / "hard.vbs").string(), ""},
      {"SymbolicLinkForAudio", "", (root / "soft.ac3").string()},
  };
  for (const auto &c : cases) {
    // The cases share one fixture, so earlier refusals would otherwise still be in the list of
    // messages.
    ui.messages.clear();
    import(ts, ScriptedUi::ok<TransportStreamValues>([&](TransportStreamValues &v) {
      v.extractVideo = !c.videoPath.empty();
    v.videoPath = c.videoPath;
    v.extractAudio = !c.audioPath.empty();
    v.audioPath = c.audioPath;
  }));
  // Each case fills exactly one of the two paths, and the message must quote that spelling, not
  // the name of the element's file.
  const std::string &refused = c.videoPath.empty() ? c.audioPath : c.videoPath;
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{inUse(refused)}) << c.name;
}
EXPECT_EQ(calls, 0);
EXPECT_EQ(list.rowCount(), 0);
EXPECT_EQ(readBytes(clip), readBytes(fixture("project/video_576i_16x9.mpv")));
EXPECT_EQ(readBytes(tone), readBytes(fixture("audio_48k.ac3")));
}

// The content decides, not the name: an elementary video stream called show.mpg is turned away
// before the dialog opens, so the queued answer is never used.
TEST_F(ImportTest, ChosenFileThatIsNotATransportStream) {
  import(copyFixture("project/video_576i_16x9.mpv", "show.mpg"), ScriptedUi::ok<TransportStreamValues>());
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"Invalid Transport Stream"});
  EXPECT_TRUE(ui.transportStreamStarts.empty());
}

}  // namespace
}  // namespace plexwright::test
