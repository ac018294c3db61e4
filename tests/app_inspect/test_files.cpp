/*
 * Makes the inputs for inspection tests: files in a private temporary directory, and MPEG-2
 * sequence headers assembled bit by bit. The two header builders push fields through a BitWriter
 * in stream order, and videoStream joins their output and pads it. TempDir then writes such bytes
 * to disk, where the inspector can open them by path.
 */
#include "test_files.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace plexwright::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "plexwright-inspect-XXXXXX").string();
  // mkdtemp replaces the X characters inside the string itself, so pattern holds the real name
  // only after the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form reports failure without throwing; an exception leaving a destructor would
  // end the program.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string &name, const Bytes &bytes) const {
  const std::string path = file(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string fixture(const std::string &name) {
  return std::string(PLEXWRIGHT_FIXTURES) + "/" + name;
}

std::string testName(const std::string &text) {
  std::string name;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
  return name;
}

namespace {

// Writes bits most significant first.
class BitWriter {
 public:
  // Takes the low bits of value and drops higher ones. After a whole-byte start code, put(1, 4)
  // then put(0x44, 8) gives 0x14, then 0x4 in the upper half of the next byte.
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used_));
      used_ = (used_ + 1) % 8;
    }
  }
  Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  int used_ = 0;
};

}  // namespace

Bytes sequenceHeaderBytes(const SequenceHeader &h) {
  BitWriter w;
  w.put(0x000001B3, 32);
  // The header holds only the low 12 bits of each size; the upper two travel in the extension.
  w.put(static_cast<uint32_t>(h.width) & 0xFFF, 12);
  w.put(static_cast<uint32_t>(h.height) & 0xFFF, 12);
  w.put(static_cast<uint32_t>(h.aspect), 4);
  w.put(static_cast<uint32_t>(h.frameRateCode), 4);
  w.put(h.bitRateValue, 18);
  w.put(1, 1);     // marker
  w.put(112, 10);  // vbv_buffer_size
  w.put(0, 1);     // constrained_parameters_flag
  // Each matrix adds 64 bytes, so the header is 12 bytes long with none, 76 with one and 140 with
  // both. The second flag follows the first matrix, which therefore does not start on a byte
  // boundary.
  w.put(h.loadIntraMatrix, 1);
  if (h.loadIntraMatrix)
    for (int i = 0; i < 64; ++i) w.put(16, 8);
  w.put(h.loadNonIntraMatrix, 1);
  if (h.loadNonIntraMatrix)
    for (int i = 0; i < 64; ++i) w.put(16, 8);
  return w.take();
}

Bytes sequenceExtensionBytes(const SequenceExtension &e) {
  BitWriter w;
  w.put(0x000001B5, 32);
  w.put(1, 4);  // sequence extension id
  w.put(static_cast<uint32_t>(e.profileAndLevel), 8);
  w.put(static_cast<uint32_t>(e.progressive), 1);
  w.put(static_cast<uint32_t>(e.chroma), 2);
  w.put(static_cast<uint32_t>(e.horizontalSizeExtension), 2);
  w.put(static_cast<uint32_t>(e.verticalSizeExtension), 2);
  w.put(e.bitRateExtension, 12);
  w.put(1, 1);  // marker
  w.put(0, 8);  // vbv_buffer_size_extension
  w.put(0, 1);  // low_delay
  w.put(0, 2);  // frame_rate_extension_n
  w.put(0, 5);  // frame_rate_extension_d
  return w.take();
}

Bytes concat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes videoStream(const SequenceHeader &header, const SequenceExtension &extension) {
  Bytes stream = concat(sequenceHeaderBytes(header), sequenceExtensionBytes(extension));
  // The padding contains no zero bytes, so it cannot form another start code.
  stream.resize(stream.size() + 200, 0xAA);
  return stream;
}

}  // namespace plexwright::test
