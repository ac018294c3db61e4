// Shared pieces of the Generate Transport tests: a scratch directory that is also the system root,
// file helpers and synthesized Targa frames.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plexwright::test {

namespace fs = std::filesystem;

inline std::string readText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
