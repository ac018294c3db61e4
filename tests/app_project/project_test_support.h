// Shared pieces of the project tests: a temporary system root with the default encoder settings
// file, fixture copies under chosen names, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/scripted_ui.h"
#include "project/add_context.h"

namespace plexwright::test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const fs::path &path) {
  auto bytes = readBytes(path);
  return {bytes.begin(), bytes.end()};
}

inline void writeBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const fs::path &path, const std::string &text) {
  writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A Targa file: an 18-byte header and `pixelBytes` of pixels.
inline std::vector<uint8_t> targaBytes(int imageType, int width, int height, int bitsPerPixel,
                                       size_t pixelBytes = 64) {
  std::vector<uint8_t> bytes(18 + pixelBytes, 0);
  bytes[2] = static_cast<uint8_t>(imageType);
  bytes[12] = static_cast<uint8_t>(width & 0xFF);
  bytes[13] = static_cast<uint8_t>(width >> 8);
  bytes[14] = static_cast<uint8_t>(height & 0xFF);
  bytes[15] = static_cast<uint8_t>(height >> 8);
  bytes[16] = static_cast<uint8_t>(bitsPerPixel);
  return bytes;
}

inline fs::path fixture(const std::string &name) {
  return fs::path(PLEXWRIGHT_FIXTURES) / name;
}
inline fs::path defaultSettingsFile() {
  return fs::path(PLEXWRIGHT_SOURCE_DIR) / "resources" / "Pixenc.ini";
}

// Every test runs in its own system root holding a fresh copy of the default settings file.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plexwright-project-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv("PLEXWRIGHT_ROOT", root.c_str(), 1);
    fs::copy_file(defaultSettingsFile(), settingsPath());
  }
  void TearDown() override {
    unsetenv("PLEXWRIGHT_ROOT");
    std::error_code error;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root, error);
  }

  fs::path settingsPath() const { return root / "Pixenc.ini"; }

  // A copy of a fixture under a chosen name in the root (or a sub-folder of it).
  std::string copyFixture(const std::string &name, const std::string &as) {
    fs::path target = root / as;
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture(name), target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  AddContext context() { return AddContext{ui, list, state}; }

  fs::path root;
  ScriptedUi ui;
  ElementList list;
  ProjectState state;
};

}  // namespace plexwright::test
