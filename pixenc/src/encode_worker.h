// Encodes on a thread of its own, so the caller reads and converts the next frame meanwhile.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mpeg2_encoder.h"

namespace pixenc {

// Pictures waiting for the encoder at most; the caller waits for room beyond that.
inline constexpr size_t kQueuedPictures = 2;

class EncodeWorker {
 public:
  explicit EncodeWorker(std::unique_ptr<Mpeg2Encoder> encoder);
  ~EncodeWorker();  // abandons what is left
  EncodeWorker(const EncodeWorker &) = delete;
  EncodeWorker &operator=(const EncodeWorker &) = delete;

  const EncoderSettings &settings() const { return encoder_->settings(); }
  AVFrame *newFrame() const { return encoder_->newFrame(); }

  // Waits until a picture may be queued (or the encoder has failed).
  void waitForRoom();

  // Queues a picture (taking it over); throws PixencError when encoding has failed.
  void add(AVFrame *frame);

  // Encodes what is queued, completes the file and stops the thread; throws on any failure.
  void finish();

  // Drops what is queued, closes the file as it stands and stops the thread.
  void abandon();

 private:
  void run();
  void stop(bool complete);

  std::unique_ptr<Mpeg2Encoder> encoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AVFrame *> queue_;
  bool stopping_ = false;
  bool complete_ = false;
  std::string failure_;
  std::thread thread_;
};

}  // namespace pixenc
