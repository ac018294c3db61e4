#pragma once
// The stream inspector: what a file is and, for elementary streams, what it carries.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inspect/element_info.h"
#include "inspect/mapped_file.h"
#include "inspect/stream_kind.h"

namespace plexwright {

class StreamInfo {
 public:
  StreamInfo() = default;
  ~StreamInfo() { Clear(); }
  StreamInfo(const StreamInfo &) = delete;
  StreamInfo &operator=(const StreamInfo &) = delete;

  // Forgets the previous file, then opens path, tells its kind and analyses it. A file that cannot
  // be opened (missing, unreadable, empty) gives kind 0. Files of kinds 0 and 8 are closed at once;
  // the others stay open until the next Analyse or Clear. Gives the kind.
  StreamKind Analyse(const std::string &path);

  StreamKind Kind() const { return kind_; }
  uint64_t Size() const { return size_; }

  // Closes the file and frees every record.
  void Clear();

  // The only program of an analysed elementary stream (kinds 3, 9 and 12); null otherwise.
  // Records stay valid until the next Analyse or Clear.
  const ProgramInfo *FirstProgram() const { return programs_.empty() ? nullptr : programs_.front().get(); }
  // Element 0 of the first program, or null.
  const ElementInfo *FirstElement() const;

  bool IsFileOpen() const { return file_.IsOpen(); }

 private:
  uint64_t size_ = 0;
  StreamKind kind_ = StreamKind::kUnrecognised;
  std::vector<std::unique_ptr<ProgramInfo>> programs_;
  MappedFile file_;
};

}  // namespace plexwright
