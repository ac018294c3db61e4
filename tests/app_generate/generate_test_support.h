// Shared pieces of the Generate Transport tests: a scratch directory that is also the system root,
// file helpers and synthesized Targa frames.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace plexwright::test {

namespace fs = std::filesystem;

inline std::string readText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A checksum of every file under a folder (its size and a hash of its bytes), to show that a run
// left its inputs as they were.
inline std::map<std::string, std::string> contentsUnder(const fs::path &folder) {
  std::map<std::string, std::string> sums;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const std::string bytes = readText(entry.path());
    sums[entry.path().string()] =
        std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return sums;
}

// Every file there was before is there still, byte for byte (a log may have been added beside them).
inline void expectKept(const std::map<std::string, std::string> &before,
                       const std::map<std::string, std::string> &after) {
  for (const auto &[path, sum] : before) {
    auto found = after.find(path);
    EXPECT_TRUE(found != after.end() && found->second == sum) << path;
  }
}

// A run log's last entry: from the last run's start line or stream entry on.
inline std::string lastEntry(const std::string &log) {
  const size_t start = log.rfind("\r\n\r\nRun begun");
  const size_t stream = log.rfind("\r\n\r\nStream ");
  size_t at = std::string::npos;
  for (size_t candidate : {start, stream})
    if (candidate != std::string::npos && (at == std::string::npos || candidate > at)) at = candidate;
  return at == std::string::npos ? log : log.substr(at);
}

inline void writeBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const fs::path &path, const std::string &text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline fs::path fixture(const std::string &name) {
  return fs::path(PLEXWRIGHT_FIXTURES) / name;
}

// Whether /dev/full is here and fails every write, as a full disk does. Locally a test without it
// skips itself; under CI its absence is a failure.
inline bool haveFullDevice() {
  std::FILE *full = std::fopen("/dev/full", "wb");
  const bool fails = full && (std::fputc('x', full) == EOF || std::fflush(full) != 0);
  if (full) std::fclose(full);
  if (!fails && std::getenv("CI")) ADD_FAILURE() << "/dev/full is missing or takes writes";
  return fails;
}

// A fresh directory for each test, used as the system root as well; removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plexwright-generate-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PLEXWRIGHT_ROOT", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PLEXWRIGHT_ROOT");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }

  fs::path dir;
};

}  // namespace plexwright::test

#include <memory>

#include "platform/scripted_ui.h"
#include "project/add_context.h"
#include "project/add_element.h"
#include "project/element_list.h"
#include "project/project_tree.h"

namespace plexwright::test {

struct Rgb {
  uint8_t r, g, b;
};

// A Targa frame of one colour, bottom-up as Targa stores it, with the top `topRows` rows in a second
// colour so a picture upside down shows. Uncompressed or run-length, 24 or 32 bits.
inline std::vector<uint8_t> targaFrame(int width, int height, int bits, bool runLength, Rgb colour,
                                       Rgb top = {0, 0, 0}, int topRows = 0) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = runLength ? 10 : 2;
  bytes[12] = static_cast<uint8_t>(width & 0xFF);
  bytes[13] = static_cast<uint8_t>(width >> 8);
  bytes[14] = static_cast<uint8_t>(height & 0xFF);
  bytes[15] = static_cast<uint8_t>(height >> 8);
  bytes[16] = static_cast<uint8_t>(bits);
  const size_t pixel = static_cast<size_t>(bits / 8);
  auto put = [&](Rgb c) {
    bytes.push_back(c.b);
    bytes.push_back(c.g);
    bytes.push_back(c.r);
    if (pixel == 4) bytes.push_back(255);
  };
  for (int row = 0; row < height; ++row) {  // the first row stored is the bottom one
    const Rgb c = row >= height - topRows ? top : colour;
    if (!runLength) {
      for (int x = 0; x < width; ++x) put(c);
      continue;
    }
    for (int x = 0; x < width; x += 128) {
      const int count = std::min(128, width - x);
      bytes.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
      put(c);
    }
  }
  return bytes;
}

// A project built the way the wizard builds it: each file goes through Add, with the Targa
// Information and Audio frame Rate dialogs answered as given.
class ProjectBuilder {
 public:
  ProjectBuilder(ProjectTree &tree, ProjectState &state, const std::string &settingsPath)
      : tree_(tree), state_(state), settingsPath_(settingsPath) {}

  // Sizes without a standard format get "480i 4:3 @ 29.97fps", as a user must choose one.
  ProjectBuilder &targa(const std::string &path, std::function<void(TargaInfoValues &)> edit = {}) {
    ui_.targaAnswers.push_back(ScriptedUi::ok<TargaInfoValues>([edit](TargaInfoValues &v) {
      if (v.formatIndex == 0) v.formatIndex = 26;
      if (edit) edit(v);
    }));
    return add(path);
  }
  ProjectBuilder &stream(const std::string &path) {
    ui_.audioFrameRateAnswers.push_back(ScriptedUi::ok<AudioFrameRateValues>());
    return add(path);
  }
  // Ends the Program: its Elements go under the root.
  ProjectBuilder &program() {
    tree_.appendProgram(tree_.root(), list_.takeRecords());
    return *this;
  }
  const ScriptedUi &ui() const { return ui_; }

 private:
  ProjectBuilder &add(const std::string &path) {
    AddContext context{ui_, list_, state_};
    context.encoderSettingsPath = settingsPath_;
    addChosenFile(context, path);
    return *this;
  }
  ProjectTree &tree_;
  ProjectState &state_;
  std::string settingsPath_;
  ScriptedUi ui_;
  ElementList list_;
};

}  // namespace plexwright::test
