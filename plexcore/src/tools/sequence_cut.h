// Finds the first sequence header of a video elementary stream read in pieces (cut2seq).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexcore::estools {

// Start-code scanner that carries its state from one piece to the next, so a sequence header
// split between pieces is still found.
class SequenceHeaderFinder {
 public:
  // Scans piece[0..size); returns the index just past the B3 byte of the first sequence header
  // (00 00 01 B3), or size when there is none in this piece.
  std::size_t scan(const uint8_t *piece, std::size_t size);
  bool found() const { return found_; }

 private:
  int zeros_ = 0;            // zero bytes just seen that may begin a start code
  bool expectCode_ = false;  // the previous bytes were 00 00 01
  int skip_ = 0;             // bytes after a picture or extension start code that begin none
  bool found_ = false;
};

}  // namespace plexcore::estools
