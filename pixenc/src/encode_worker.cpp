/*
 * Runs the encoder on one thread fed through a short queue of frames. add blocks while the queue
 * is full, run encodes the frames in order, and finish or abandon ends the thread through stop,
 * which joins it. The encoder's encode, finish and abandon are called on that thread only, and an
 * exception from them is kept in failure_ for add or finish to throw.
 */
#include "encode_worker.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "pixenc.h"

namespace pixenc {

EncodeWorker::EncodeWorker(std::unique_ptr<Mpeg2Encoder> encoder) : encoder_(std::move(encoder)) {
  thread_ = std::thread([this] { run(); });
}

EncodeWorker::~EncodeWorker() {
  abandon();
}

void EncodeWorker::waitForRoom() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueuedPictures || !failure_.empty() || stopping_; });
}

void EncodeWorker::add(AVFrame *frame) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueuedPictures || !failure_.empty() || stopping_; });
  if (!failure_.empty() || stopping_) {
    // The frame was handed over with the call, so it is freed here and the caller must not free it
    // again.
    av_frame_free(&frame);
    throw PixencError(failure_.empty() ? "pixenc: the stream is closing" : failure_);
  }
  queue_.push_back(frame);
  changed_.notify_all();
}

void EncodeWorker::finish() {
  stop(true);
  // stop has joined the thread, so failure_ can be read without the lock.
  if (!failure_.empty()) throw PixencError(failure_);
}

void EncodeWorker::abandon() {
  stop(false);
}

void EncodeWorker::stop(bool complete) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
    complete_ = complete;
    if (!complete) {
      for (AVFrame *f : queue_) av_frame_free(&f);
      queue_.clear();
    }
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void EncodeWorker::run() {
  while (true) {
    AVFrame *frame = nullptr;
    bool complete = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (!queue_.empty()) {
        frame = queue_.front();
        queue_.pop_front();
      } else {
        complete = complete_ && failure_.empty();
      }
      changed_.notify_all();
    }
    // No frame means the queue is empty and stop was called, so after stop(true) the queued frames
    // are encoded before the file is completed.
    if (!frame) {
      try {
        if (complete) {
          encoder_->finish();
        } else {
          encoder_->abandon();
        }
      } catch (const std::exception &e) {
        std::lock_guard lock(mutex_);
        failure_ = e.what();
      }
      return;
    }
    bool failed;
    {
      std::lock_guard lock(mutex_);
      failed = !failure_.empty();
    }
    // After a failure the frames still queued are freed, not encoded, until the thread is stopped.
    if (failed) {
      av_frame_free(&frame);
      continue;
    }
    try {
      encoder_->encode(frame);
    } catch (const std::exception &e) {
      std::lock_guard lock(mutex_);
      failure_ = e.what();
      changed_.notify_all();
    }
  }
}

}  // namespace pixenc
