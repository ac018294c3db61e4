/*
 * Copies the caller's pictures into a short queue, from which one thread converts them in order
 * and passes them to the encoder. One mutex guards the queue, the spare buffers and the flags, and
 * one condition variable announces every change to both sides. A failure on the thread is kept as
 * text and thrown later from add or drain. The encoder is held by reference and must outlive this
 * object.
 */
#include "convert_worker.h"

#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include "pixenc.h"

namespace pixenc {

ConvertWorker::ConvertWorker(EncodeWorker &encoder)
    : encoder_(encoder),
      width_(encoder.settings().width),
      height_(encoder.settings().height),
      interlaced_(!encoder.settings().progressive),
      matrix_(colourMatrixForHeight(encoder.settings().height)) {
  thread_ = std::thread([this] { run(); });
}

ConvertWorker::~ConvertWorker() {
  {
    // The thread checks stopping_ before it takes a picture, so queued ones are dropped, but one
    // already in work is finished before join returns.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  av_frame_free(&layout_);
  av_buffer_pool_uninit(&pool_);  // freed once the encoder has let go of its last picture
}

// Runs only on the worker thread, so layout_ and pool_ need no lock; the destructor touches them
// after the join.
AVFrame *ConvertWorker::newFrame() {
  if (!layout_) {
    layout_ = encoder_.newFrame();
    // One buffer holds all three planes; anything else is taken from the encoder as it comes.
    if (layout_->buf[0] && !layout_->buf[1]) pool_ = av_buffer_pool_init(layout_->buf[0]->size, nullptr);
  }
  if (!pool_) return encoder_.newFrame();
  AVFrame *frame = av_frame_alloc();
  AVBufferRef *buffer = frame ? av_buffer_pool_get(pool_) : nullptr;
  if (!buffer || av_frame_copy_props(frame, layout_) < 0) {
    // The buffer is not yet attached to the frame here, so each is released separately.
    av_buffer_unref(&buffer);
    av_frame_free(&frame);
    throw PixencError("pixenc: out of memory for a picture");
  }
  frame->format = layout_->format;
  frame->width = layout_->width;
  frame->height = layout_->height;
  frame->buf[0] = buffer;
  for (int p = 0; p < AV_NUM_DATA_POINTERS; ++p) {
    frame->linesize[p] = layout_->linesize[p];
    // Each plane keeps its offset from the buffer's start: one 1000 bytes into the layout's buffer
    // starts 1000 bytes into this one.
    frame->data[p] = layout_->data[p] ? buffer->data + (layout_->data[p] - layout_->buf[0]->data) : nullptr;
  }
  frame->extended_data = frame->data;
  return frame;
}

void ConvertWorker::waitForRoom() {
  std::unique_lock lock(mutex_);
  // A failure also ends the wait, without a throw; the next add reports it.
  changed_.wait(lock, [this] { return queue_.size() < kQueuedSourcePictures || !failure_.empty(); });
}

void ConvertWorker::add(const uint8_t *topRow, ptrdiff_t stride) {
  std::vector<uint8_t> picture;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueuedSourcePictures || !failure_.empty(); });
    if (!failure_.empty()) throw PixencError(failure_);
    if (!spare_.empty()) {
      picture = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  const size_t rowBytes = static_cast<size_t>(width_) * 3;
  picture.resize(rowBytes * static_cast<size_t>(height_));
  // Copied without the lock, so the thread can carry on meanwhile; the room found above stays free
  // as long as only one thread adds.
  for (int row = 0; row < height_; ++row)
    std::memcpy(picture.data() + row * rowBytes, topRow + row * stride, rowBytes);
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(picture));
  changed_.notify_all();
}

void ConvertWorker::drain() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last picture may still be converting, and busy_ falls only
  // after the encoder has it.
  changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || !failure_.empty(); });
  if (!failure_.empty()) throw PixencError(failure_);
}

void ConvertWorker::run() {
  ConversionScratch scratch;
  while (true) {
    std::vector<uint8_t> picture;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (stopping_) return;
      picture = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      changed_.notify_all();
    }
    std::string failure;
    try {
      AVFrame *frame = newFrame();
      try {
        const BgrPicture in{picture.data(), static_cast<ptrdiff_t>(width_) * 3, width_, height_};
        convertPicture(in, interlaced_, matrix_, {frame->data[0], frame->linesize[0]},
                       {frame->data[1], frame->linesize[1]}, {frame->data[2], frame->linesize[2]}, scratch);
      } catch (...) {
        // Until it is handed to the encoder, the frame belongs to this thread.
        av_frame_free(&frame);
        throw;
      }
      encoder_.add(frame);  // waits while the encoder's queue is full
    } catch (const std::exception &e) {
      failure = e.what();
    }
    std::lock_guard lock(mutex_);
    busy_ = false;
    // The first failure is kept and never cleared, so later calls to add keep throwing it.
    if (!failure.empty() && failure_.empty()) failure_ = failure;
    if (failure_.empty()) spare_.push_back(std::move(picture));
    changed_.notify_all();
  }
}

}  // namespace pixenc
