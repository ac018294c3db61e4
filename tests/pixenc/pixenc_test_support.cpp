/*
 * Builds encoder input, drives the encoder through its MPGStream calls and reads the result back
 * with ffprobe, ffmpeg or the multiplexer. A test first creates a TestRoot and writes settings
 * into it, then passes targaBuffer pictures to encodeTargas, and last inspects the written stream
 * with probe, decodeErrors, decodeRgb or muxVideoAlone. The shared state is the process-wide
 * PLEXWRIGHT_ROOT variable, which TestRoot sets and later puts back. The external tools work on
 * files, so the stream has to be closed before they look at it.
 */
#include "pixenc_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pixenc.h"
#include "test_command.h"

namespace pixtest {
namespace {

std::string testName() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "pixenc";
  // Parameterised tests have slashes in their names, which would turn the one directory per test
  // into nested ones.
  for (char &c : name)
    if (c == '/') c = '_';
  return name;
}

// A file that cannot be opened gives an empty string, which writeSettings reports. Binary mode
// keeps the CR LF pairs that setLineValue counts.
std::string shippedSettings() {
  std::ifstream in(std::string(PLEXWRIGHT_SOURCE_DIR) + "/resources/Pixenc.ini", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the value at the start of a line: the text up to its first blank.
void setLineValue(std::string &text, int line, const std::string &value) {
  size_t start = 0;
  for (int i = 0; i < line; ++i) {
    start = text.find("\r\n", start);
    ASSERT_NE(start, std::string::npos) << "the settings file has no line " << line;
    start += 2;
  }
  // Stopping at CR as well as at a blank keeps the line end when nothing follows the value. With
  // "720 note" and the value 1920 the line becomes "1920 note".
  size_t end = text.find_first_of(" \r", start);
  text.replace(start, end - start, value);
}

std::string shellQuoted(const std::string &path) {
  return "'" + path + "'";
}

// Returns key=value lines without the final line end. Counting frames makes ffprobe decode the
// whole stream, which is what fills nb_read_frames.
std::string probeEntry(const std::string &path, const std::string &entry) {
  auto r = plextest::runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=" +
                                entry + " -of default=noprint_wrappers=1 " + shellQuoted(path));
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

TestRoot::TestRoot() {
  // The directory depends only on the test's name, so a second TestRoot alive in the same test
  // would empty the first one's directory.
  dir_ = std::string(PLEXWRIGHT_BINARY_DIR) + "/test-tmp/pixenc/" + testName();
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  if (const char *old = std::getenv("PLEXWRIGHT_ROOT")) {
    hadRoot_ = true;
    // Copied before setenv below, which may invalidate the pointer getenv returned.
    oldRoot_ = old;
  }
  setenv("PLEXWRIGHT_ROOT", dir_.c_str(), 1);
}

TestRoot::~TestRoot() {
  // A failed test keeps its files to look at; a passed one leaves no frames behind.
  if (!::testing::Test::HasFailure()) {
    // The error_code overload reports failure without throwing, as an exception leaving a
    // destructor would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  if (hadRoot_) {
    setenv("PLEXWRIGHT_ROOT", oldRoot_.c_str(), 1);
  } else {
    unsetenv("PLEXWRIGHT_ROOT");
  }
}

void TestRoot::writeSettings(const std::map<int, std::string> &values) const {
  std::string text = shippedSettings();
  ASSERT_FALSE(text.empty()) << "resources/Pixenc.ini is missing";
  // Each call searches from the start of the text again, because an earlier replacement may have
  // moved the later lines.
  for (const auto &[line, value] : values) setLineValue(text, line, value);
  std::ofstream(path("Pixenc.ini"), std::ios::binary) << text;
}

// Keys are line numbers counted from 0 in Pixenc.ini; lines not listed keep their shipped values.
std::map<int, std::string> settings1080i() {
  return {{10, "15"},  {11, "3"}, {14, "1920"}, {15, "1080"}, {16, "3"}, {17, "4"}, {18, "30000000"},
          {19, "597"}, {24, "0"}, {26, "2"},    {27, "1"},    {28, "1"}, {29, "1"}, {33, "1"}};
}

std::map<int, std::string> settings576i() {
  return {{10, "12"},  {11, "3"}, {14, "720"}, {15, "576"}, {16, "2"}, {17, "3"}, {18, "15000000"},
          {19, "224"}, {24, "0"}, {26, "1"},   {27, "5"},   {28, "5"}, {29, "5"}, {33, "1"}};
}

// 480i at 29.97 with the shipped file's BT.709 colour lines, as an HD Add leaves them.
std::map<int, std::string> settings480i() {
  return {{10, "15"},  {11, "3"}, {14, "720"}, {15, "480"}, {16, "2"}, {17, "4"}, {18, "10000000"},
          {19, "224"}, {24, "0"}, {26, "2"},   {27, "1"},   {28, "1"}, {29, "1"}, {33, "1"}};
}

std::map<int, std::string> settings720p() {
  return {{10, "12"},  {11, "3"}, {14, "1280"}, {15, "720"}, {16, "3"}, {17, "7"}, {18, "20000000"},
          {19, "597"}, {24, "1"}, {26, "2"},    {27, "1"},   {28, "1"}, {29, "1"}, {33, "0"}};
}

std::vector<uint8_t> targaBuffer(int width, int height, const std::function<Rgb(int x, int y)> &colourAt) {
  std::vector<uint8_t> buffer(18 + static_cast<size_t>(width) * height * 3);
  buffer[2] = 2;
  // Sizes are stored low byte first: 1920 is 0x0780, so byte 12 holds 0x80 and byte 13 holds 0x07.
  buffer[12] = static_cast<uint8_t>(width);
  buffer[13] = static_cast<uint8_t>(width >> 8);
  buffer[14] = static_cast<uint8_t>(height);
  buffer[15] = static_cast<uint8_t>(height >> 8);
  buffer[16] = 24;
  size_t pos = 18;
  for (int row = height - 1; row >= 0; --row) {
    for (int x = 0; x < width; ++x) {
      Rgb c = colourAt(x, row);
      buffer[pos++] = c.b;
      buffer[pos++] = c.g;
      buffer[pos++] = c.r;
    }
  }
  return buffer;
}

// The conversion runs over the header too, as if its 18 bytes were 6 pixels. A 720x480 buffer has
// 1036818 bytes and gives 345606 luma bytes, 6 of them from the header, and 172803 bytes per
// chroma plane, 3 of them from the header.
void addTargaFrame(const std::vector<uint8_t> &targa) {
  auto size = static_cast<int32_t>(targa.size());
  std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(targa.size()));
  uint8_t *pointers[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  ConvertTgaBufferToYuv(targa.data(), pointers, size);
  // The header's share: 6 luma bytes and 3 of each chroma plane.
  planes[0].erase(planes[0].begin(), planes[0].begin() + 6);
  planes[1].erase(planes[1].begin(), planes[1].begin() + 3);
  planes[2].erase(planes[2].begin(), planes[2].begin() + 3);
  uint8_t *moved[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  // Polls without sleeping until the encoder can take another frame.
  while (!MPGStreamIsReady()) {
  }
  MPGStreamAddFrame(moved);
}

void encodeTargas(const std::string &path, const std::vector<std::vector<uint8_t>> &frames) {
  MPG_PARMS parms{};
  MPGStreamCreate(parms, path.c_str());
  for (const auto &frame : frames) addTargaFrame(frame);
  MPGStreamClose();
}

ProbeResult probe(const std::string &path) {
  ProbeResult p;
  std::istringstream in(
      probeEntry(path,
                 "codec_name,profile,width,height,pix_fmt,level,color_space,color_primaries,color_transfer,"
                 "field_order,r_frame_rate,"
                 "display_aspect_ratio,nb_read_frames"));
  // Values are looked up by key, so ffprobe's output order does not matter. A missing key reads as
  // an empty string and, through atoi, as 0, so a failed probe shows up as empty fields.
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  p.codec = values["codec_name"];
  p.profile = values["profile"];
  p.width = std::atoi(values["width"].c_str());
  p.height = std::atoi(values["height"].c_str());
  p.displayAspect = values["display_aspect_ratio"];
  p.pixFmt = values["pix_fmt"];
  p.level = std::atoi(values["level"].c_str());
  p.colourSpace = values["color_space"];
  p.colourPrimaries = values["color_primaries"];
  p.colourTransfer = values["color_transfer"];
  p.fieldOrder = values["field_order"];
  p.frameRate = values["r_frame_rate"];
  p.frames = std::atoi(values["nb_read_frames"].c_str());
  return p;
}

// ffmpeg writes its messages to standard error, hence the redirection into the captured output.
std::string decodeErrors(const std::string &path) {
  return plextest::runCommand("ffmpeg -nostdin -v error -i " + shellQuoted(path) + " -f null - 2>&1").output;
}

// Rows come top first with red leading, unlike targaBuffer's bottom-up blue-first layout.
std::vector<std::vector<uint8_t>> decodeRgb(const std::string &path, int width, int height) {
  std::string raw = path + ".rgb";
  auto r = plextest::runCommand("ffmpeg -nostdin -v error -y -i " + shellQuoted(path) +
                                " -f rawvideo -pix_fmt rgb24 " + shellQuoted(raw) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<uint8_t> bytes = readBytes(raw);
  std::filesystem::remove(raw);
  size_t frameBytes = static_cast<size_t>(width) * height * 3;
  std::vector<std::vector<uint8_t>> frames;
  // Frames are cut by byte count alone, so width and height must match the stream: 720x480 takes
  // 1036800 bytes a frame. An incomplete tail is dropped.
  for (size_t pos = 0; pos + frameBytes <= bytes.size(); pos += frameBytes)
    frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(pos),
                        bytes.begin() + static_cast<ptrdiff_t>(pos + frameBytes));
  return frames;
}

std::vector<uint8_t> readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The records point at one another and at the input, all locals here, so they serve only until
// runMux returns; the outcome is left in run.
void muxVideoAlone(const std::vector<uint8_t> &es, plextest::MuxRun &run) {
  MuxConfig config{};
  ProgramRecord program{};
  VideoStreamRecord video{};
  plextest::MemoryInput input;
  input.bytes = es;
  video.StreamFlags = kMuxedVideoPid | SF_CHECK_VBV_DELAY;
  video.UnitsPerPES = 1;
  video.PESPerTimestamp = 1;
  video.StreamId = 0xE0;
  video.InputHandle = &input;
  plextest::setUpOneProgram(config, program, kMuxedVideoPid, 0x30);
  program.VideoStreams[0] = &video;
  plextest::runMux(config, run);
}

}  // namespace pixtest
