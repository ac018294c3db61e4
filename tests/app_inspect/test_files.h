// Small files for inspection tests: a private temporary directory and byte-built stream headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plexwright::test {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  // Writes bytes into a file of the directory and gives its path.
  std::string write(const std::string &name, const Bytes &bytes) const;
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string fixture(const std::string &name);
// A test name made of the letters and digits of text ("inspect/a_b.mpv" gives "inspectabmpv").
std::string testName(const std::string &text);

// Fields of a video sequence header and its extension, written as an encoder would.
struct SequenceHeader {
  int width = 1920;
  int height = 1088;
  int aspect = 3;
  int frameRateCode = 4;
  uint32_t bitRateValue = 48475;
  bool loadIntraMatrix = false;
  bool loadNonIntraMatrix = false;
};

struct SequenceExtension {
  int profileAndLevel = 0x44;  // Main profile, High level
  int progressive = 0;
  int chroma = 1;
  int horizontalSizeExtension = 0;
  int verticalSizeExtension = 0;
  uint32_t bitRateExtension = 0;
};

// The header with its matrices (every entry 16), without the extension.
Bytes sequenceHeaderBytes(const SequenceHeader &header);
// The ten bytes of a sequence extension.
Bytes sequenceExtensionBytes(const SequenceExtension &extension);
// Header, extension, and a little padding after them.
Bytes videoStream(const SequenceHeader &header = {}, const SequenceExtension &extension = {});

Bytes concat(Bytes a, const Bytes &b);

}  // namespace plexwright::test
