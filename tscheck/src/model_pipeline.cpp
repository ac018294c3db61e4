#include "model_pipeline.h"

#include <cstring>
#include <exception>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "elementary_model.h"

namespace tscheck {

namespace {
// Polls before sleeping: a batch takes tens of microseconds, about what waking a sleeping thread takes.
constexpr int kSpins = 4000;
constexpr size_t kPrefetchEvents = 4;
inline void pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}
}  // namespace

ModelPipeline::~ModelPipeline() {
  finishThreads(true);
}

template <typename Ready>
void ModelPipeline::waitFor(std::atomic<uint32_t> &counter, Ready ready) {
  for (int i = 0; i < kSpins; ++i) {
    if (ready(counter.load(std::memory_order_acquire))) return;
    pause();
  }
  for (;;) {
    uint32_t seen = counter.load(std::memory_order_acquire);
    if (ready(seen)) return;
    counter.wait(seen, std::memory_order_acquire);
  }
}

void ModelPipeline::packet(ElementaryModel &model, VideoPrescan *prescan, const uint8_t *p, bool lasting,
                           int64_t number, int64_t time, double packetTicks, const StampAnchor &stamps) {
  if (!lasting) {
    Event &e = next();
    e = {&model, prescan, nullptr, number, time, packetTicks, stamps};
    keep(e, p);
    return;
  }
  put({&model, prescan, p, number, time, packetTicks, stamps});
}

// The event goes to memory without first reading its line, which the thread has held: streaming stores.
void ModelPipeline::put(const Event &e) {
  Event &to = next();
#if defined(__SSE2__) && !defined(__SANITIZE_THREAD__)  // the thread sanitizer sees only plain stores
  static_assert(sizeof(Event) == 64);
  const __m128i *from = reinterpret_cast<const __m128i *>(&e);
  __m128i *dst = reinterpret_cast<__m128i *>(&to);
  for (int i = 0; i < 4; ++i) _mm_stream_si128(dst + i, _mm_load_si128(from + i));
#else
  to = e;
#endif
}

void ModelPipeline::lostData(ElementaryModel &model) {
  Event &e = next();
  e.model = &model;
  e.prescan = nullptr;
  e.data = nullptr;
}

// A copy of the packet in the batch, in the place of its event.
void ModelPipeline::keep(Event &e, const uint8_t *p) {
  if (!current_->copies) current_->copies = std::make_unique<uint8_t[]>(kBatchEvents * kPacketBytes);
  uint8_t *copy = current_->copies.get() + size_t(&e - current_->events) * kPacketBytes;
  std::memcpy(copy, p, kPacketBytes);
  e.data = copy;
}

ModelPipeline::Event &ModelPipeline::next() {
  if (!current_) {
    batches_.push_back(std::make_unique<Batch>());
    current_ = batches_.back().get();
  }
  if (current_->count == kBatchEvents) submit();
  return current_->events[current_->count++];
}

void ModelPipeline::start() {
  threadTried_ = true;
  try {
    while (batches_.size() < kBatches) batches_.push_back(std::make_unique<Batch>());
  } catch (const std::exception &) {
    return;  // no memory to spare: the stages run in this thread
  }
  try {
    scanThread_ = std::thread([this] { runScan(); });
  } catch (const std::exception &) {
    // One thread less: the model thread scans too.
  }
  try {
    modelThread_ = std::thread([this, scanHere = !scanThread_.joinable()] { runModels(scanHere); });
  } catch (const std::exception &) {
    if (scanThread_.joinable()) {
      abandoned_.store(true, std::memory_order_release);
      published_.store(1, std::memory_order_release);
      published_.notify_one();
      scanThread_.join();
      published_.store(0, std::memory_order_relaxed);
    }
  }
}

void ModelPipeline::publish() {
#if defined(__SSE2__)
  _mm_sfence();  // the streamed events are in memory before a thread may read them
#endif
  published_.store(++filling_, std::memory_order_release);
  published_.notify_one();
}

// The full batch goes to the threads; the next one is filled once they are done with what it held.
void ModelPipeline::submit() {
  if (!threadTried_) start();
  if (!modelThread_.joinable()) {
    scan(*current_);
    model(*current_);
    return;
  }
  publish();
  waitFor(done_, [this](uint32_t done) { return filling_ - done < kBatches; });
  current_ = batches_[filling_ % kBatches].get();
}

void ModelPipeline::runScan() {
  for (uint32_t k = 0;; ++k) {
    waitFor(published_, [k](uint32_t published) { return published != k; });
    if (abandoned_.load(std::memory_order_acquire)) return;
    Batch &batch = *batches_[k % kBatches];
    bool last = batch.last;
    if (!dropping_.load(std::memory_order_relaxed)) scan(batch);
    scanned_.store(k + 1, std::memory_order_release);
    scanned_.notify_one();
    if (last) return;
  }
}

void ModelPipeline::runModels(bool scanHere) {
  std::atomic<uint32_t> &input = scanHere ? published_ : scanned_;
  for (uint32_t k = 0;; ++k) {
    waitFor(input, [k](uint32_t ready) { return ready != k; });
    Batch &batch = *batches_[k % kBatches];
    bool last = batch.last;
    if (dropping_.load(std::memory_order_relaxed)) {
      batch.count = 0;
    } else {
      if (scanHere) scan(batch);
      model(batch);
    }
    done_.store(k + 1, std::memory_order_release);
    done_.notify_one();
    if (last) return;
  }
}

void ModelPipeline::scan(Batch &batch) {
  // A stream of start codes leaves many notes; the memory they took is not kept for the next batch.
  if (batch.notes.capacity() > 4 * kBatchEvents) std::vector<ScanNote>().swap(batch.notes);
  batch.notes.clear();
  batch.sequences.clear();
  for (size_t i = 0; i < batch.count; ++i) {
    const Event &e = batch.events[i];
    // The packets were last read by another core: ask for the next ones while this one is scanned.
    if (i + kPrefetchEvents < batch.count) {
      const uint8_t *ahead = batch.events[i + kPrefetchEvents].data;
      if (ahead)
        for (int line = 0; line < kPacketBytes; line += 64) __builtin_prefetch(ahead + line);
    }
    if (e.data && e.prescan) e.prescan->packet(e.data, batch.notes, batch.sequences);
    batch.noteEnd[i] = static_cast<uint32_t>(batch.notes.size());
  }
}

void ModelPipeline::model(Batch &batch) {
  uint32_t begin = 0;
  for (size_t i = 0; i < batch.count; ++i) {
    const Event &e = batch.events[i];
    if (i + kPrefetchEvents < batch.count && batch.events[i + kPrefetchEvents].data)
      __builtin_prefetch(batch.events[i + kPrefetchEvents].data);
    ScanFindings found{batch.notes.data() + begin, batch.noteEnd[i] - begin, batch.sequences.data()};
    begin = batch.noteEnd[i];
    if (!e.data) {
      e.model->lostData();
    } else {
      e.model->packet(e.data, e.number, e.time, e.packetTicks, e.stamps, found);
    }
  }
  batch.count = 0;
}

void ModelPipeline::finishThreads(bool drop) {
  if (!modelThread_.joinable()) return;
  dropping_.store(drop, std::memory_order_relaxed);
  current_->last = true;
  publish();
  if (scanThread_.joinable()) scanThread_.join();
  modelThread_.join();
  // Every batch is done; anything handed over later runs in this thread.
  current_ = batches_.front().get();
  current_->count = 0;
  current_->last = false;
}

void ModelPipeline::settle() {
  if (!current_) return;
  if (modelThread_.joinable()) waitFor(done_, [this](uint32_t done) { return done == filling_; });
  for (size_t i = 0; i < current_->count; ++i) {
    Event &e = current_->events[i];
    auto at = reinterpret_cast<uintptr_t>(e.data), copies = reinterpret_cast<uintptr_t>(current_->copies.get());
    bool copied = copies && at >= copies && at < copies + kBatchEvents * kPacketBytes;
    if (e.data && !copied) keep(e, e.data);
  }
}

void ModelPipeline::drain() {
  if (!current_) return;
  if (modelThread_.joinable()) {
    finishThreads(false);
  } else {
    scan(*current_);
    model(*current_);
  }
}

}  // namespace tscheck
