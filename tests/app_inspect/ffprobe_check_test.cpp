// The video parameters the inspector reads agree with an independent decoder's (ffprobe).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "inspect/stream_info.h"
#include "test_command.h"
#include "test_files.h"

#include <sstream>

namespace plexwright {
namespace {

// Runs ffprobe on each listed MPEG-2 fixture and compares its answers with the VideoInfo that
// StreamInfo::Analyse produces for the same file. The tool's output becomes a map of strings, so
// sizes are compared as text and the level code is first turned into our index. Without ffprobe on
// the machine the test is skipped, not failed.
bool haveFfprobe() { return plextest::haveTool("ffprobe"); }

// key=value lines of ffprobe's first video stream.
std::map<std::string, std::string> probe(const std::string &path) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=width,height,profile,level,display_aspect_ratio "
      "-of default=noprint_wrappers=1 '" +
      path + "'";
  std::map<std::string, std::string> values;
  std::istringstream lines(plextest::runCommand(command).output);
  std::string text;
  while (std::getline(lines, text)) {
    const size_t equals = text.find('=');
    // Splits at the first equals sign, so "width=720" stores "720" under "width"; a line without
    // one is passed over.
    if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return values;
}

// Our level index from the level code ffprobe prints: 4 High, 6 High-1440, 8 Main, 10 Low.
int levelIndex(const std::string &code) {
  const std::map<std::string, int> levels = {{"4", 1}, {"6", 2}, {"8", 3}, {"10", 4}};
  auto found = levels.find(code);
  // Gives 0 for a code outside the table, including the empty string of an absent key.
  return found == levels.end() ? 0 : found->second;
}

TEST(FfprobeCheck, VideoFixturesAgree) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  for (const char *name :
       {"video_480i.m2v", "video_720p.m2v", "video_pulldown.m2v", "inspect/video_1088i_16x9.mpv",
        "inspect/video_576i_16x9.mpv", "inspect/video_576i_4x3.mpv", "inspect/video_576i_main.mpv"}) {
    SCOPED_TRACE(name);
    const std::string path = test::fixture(name);
    auto expected = probe(path);
    // Without this stop, the lookups below would insert empty strings for the absent keys and
    // compare against those.
    ASSERT_FALSE(expected.empty());
    StreamInfo info;
    ASSERT_EQ(info.Analyse(path), StreamKind::kMpeg2Video);
    const VideoInfo *v = info.FirstElement()->AsVideo();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::to_string(v->width), expected["width"]);
    EXPECT_EQ(std::to_string(v->height), expected["height"]);
    EXPECT_EQ(v->level, levelIndex(expected["level"]));
    EXPECT_EQ(v->profile == 4, expected["profile"] == "Main");
    // Other ratios leave aspect unchecked: 720 by 480 with square pixels is 3:2, so neither branch
    // runs.
    if (expected["display_aspect_ratio"] == "16:9") {
      EXPECT_EQ(v->aspect, 3);
    } else if (expected["display_aspect_ratio"] == "4:3") {
      EXPECT_EQ(v->aspect, 2);
    }
  }
}

}  // namespace
}  // namespace plexwright
