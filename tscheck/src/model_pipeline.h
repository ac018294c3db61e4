// Runs the elementary stream models on a thread of their own, so that the costly part of a check, the
// start code scan and the buffer model of a video stream, overlaps the framing and the checks of the
// packets after it. Packets reach the thread in batches through a bounded queue, so memory stays that
// of kBatches batches whatever the stream's length; each model takes its packets in stream order, so
// its results do not depend on the threads' timing. Until the first batch is full (a short stream
// never starts the thread), and if no thread can be started, the models run in the caller's thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "packet_clock.h"
#include "ts_packet.h"

namespace tscheck {

class ElementaryModel;

class ModelPipeline {
 public:
  static constexpr size_t kBatchEvents = 512;
  static constexpr uint32_t kBatches = 32;

  ModelPipeline() = default;
  ~ModelPipeline();  // ends the thread; what it had not done is dropped
  ModelPipeline(const ModelPipeline &) = delete;
  ModelPipeline &operator=(const ModelPipeline &) = delete;

  // The caller hands a model over with its first packet and touches it again only after drain().
  // lasting: p stays readable until settle() or drain(), so it is not copied.
  void packet(ElementaryModel &model, const uint8_t *p, bool lasting, int64_t number, int64_t time,
              double packetTicks, const StampAnchor &stamps);
  void lostData(ElementaryModel &model);
  // Returns when nothing refers to lasting packets handed over before.
  void settle();
  // Returns when every packet handed over has reached its model and the thread has ended.
  void drain();

 private:
  // One cache line: most packets are lasting and pass as a pointer.
  struct alignas(64) Event {
    ElementaryModel *model;
    const uint8_t *data;  // the packet: the caller's lasting bytes or a copy in the batch; nullptr: lostData
    int64_t number, time;
    double packetTicks;
    StampAnchor stamps;
  };
  struct Batch {
    Event events[kBatchEvents];
    size_t count = 0;
    bool last = false;                    // the thread ends after it
    std::unique_ptr<uint8_t[]> copies;  // kBatchEvents packets, made on the first packet to copy
  };
  Event &next();
  void put(const Event &e);
  void keep(Event &e, const uint8_t *p);
  void submit();
  void start();
  void publish();
  void finishThread(bool drop);
  void run();
  static void process(Batch &batch);
  template <typename Ready>
  static void waitFor(std::atomic<uint32_t> &counter, Ready ready);

  // Batch k of the stream fills batches_[k % kBatches]; the thread takes them in that order.
  std::vector<std::unique_ptr<Batch>> batches_;
  Batch *current_ = nullptr;
  uint32_t filling_ = 0;  // the number of the batch being filled
  bool threadTried_ = false;
  std::thread thread_;
  // Each counter on a cache line of its own: one side writes it while the other waits on it, and that
  // must not disturb the lines written for every packet.
  alignas(64) std::atomic<uint32_t> published_{0};  // batches handed to the thread
  alignas(64) std::atomic<uint32_t> done_{0};       // batches it has finished
  alignas(64) std::atomic<bool> dropping_{false};
  char pad_[63] = {};
};

}  // namespace tscheck
