#pragma once
// Random read access to a file of any size through one mapped window at a time.

#include <cstdint>
#include <string>

namespace plexwright {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Close(); }
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  // Closes whatever is open, then opens path read-only. False (and closed) when the file cannot
  // be opened, is not a regular file, or is empty. The window starts empty at the end of the file,
  // so the first access maps one.
  bool Open(const std::string &path);
  // Unmaps the window and closes the file; safe on a closed object.
  void Close();
  bool IsOpen() const { return open_; }
  uint64_t Size() const { return size_; }

  // The byte at offset, moving the window when the offset lies outside it. Null at or past the end
  // of the file (the window is left as it was) or when the window cannot be mapped.
  const uint8_t *ByteAt(uint64_t offset);

  // The block at offset: available becomes the smaller of wanted and the bytes left in the file.
  // Always maps a new window. Null and 0 at or past the end of the file or when mapping fails.
  const uint8_t *ReadBlock(uint64_t offset, uint64_t wanted, uint64_t &available);

  // The current window, [WindowStart, WindowEnd) of the file, and how many windows were mapped
  // since Open.
  uint64_t WindowStart() const { return windowStart_; }
  uint64_t WindowEnd() const { return windowEnd_; }
  bool HasWindow() const { return view_ != nullptr; }
  uint64_t WindowsMapped() const { return windowsMapped_; }

 private:
  // Maps the window for offset and wanted length; gives the available length, or nothing mapped.
  bool remap(uint64_t offset, uint64_t &length);
  void unmap();

  // A POSIX descriptor serves as both the file handle and the mapping object.
  uint64_t size_ = 0;
  bool open_ = false;
  int file_ = -1;
  const uint8_t *view_ = nullptr;
  uint64_t windowStart_ = 0;
  uint64_t windowEnd_ = 0;
  uint64_t windowsMapped_ = 0;
};

}  // namespace plexwright
