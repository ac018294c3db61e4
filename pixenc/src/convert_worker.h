// Converts pictures on a thread of its own and hands them to the encoder's thread, so that the
// caller reads and decodes the next picture while this one is converted and an earlier one encoded.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encode_worker.h"
#include "frame_conversion.h"

struct AVBufferPool;

namespace pixenc {

// Pictures waiting for conversion at most; the caller waits for room beyond that.
inline constexpr size_t kQueuedSourcePictures = 2;

class ConvertWorker {
 public:
  explicit ConvertWorker(EncodeWorker &encoder);
  ~ConvertWorker();  // drops what is left
  ConvertWorker(const ConvertWorker &) = delete;
  ConvertWorker &operator=(const ConvertWorker &) = delete;

  // Waits until a picture may be queued (or conversion has failed).
  void waitForRoom();

  // Copies a picture of the stream's size (rows of width x 3 bytes, `stride` apart from the top
  // row) into the queue; throws PixencError when an earlier picture failed.
  void add(const uint8_t *topRow, ptrdiff_t stride);

  // Waits until every queued picture is with the encoder; throws when one failed.
  void drain();

 private:
  void run();
  // A picture of the encoder's layout, its buffer from the pool.
  AVFrame *newFrame();

  EncodeWorker &encoder_;
  const int width_, height_;
  const bool interlaced_;
  const ColourMatrix matrix_;
  // Picture buffers come back to a pool once encoded: a fresh multi-megabyte buffer each picture
  // would be mapped, faulted in and unmapped again every time.
  AVFrame *layout_ = nullptr;  // the encoder's own frame, whose layout the pooled ones copy
  AVBufferPool *pool_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;  // top-down rows, width x 3 bytes each
  std::vector<std::vector<uint8_t>> spare_;  // buffers to reuse
  bool busy_ = false;                        // the thread holds a picture
  bool stopping_ = false;
  std::string failure_;
  std::thread thread_;
};

}  // namespace pixenc
