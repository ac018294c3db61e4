// Runs the elementary stream models in threads of their own, so that the costly part of a check, the
// start code scan and the buffer model of a video stream, overlaps the framing and the checks of the
// packets after it: one thread scans the video packets for start codes, the next runs the models on
// what it found. Packets reach them in batches through a bounded ring, so memory stays that of
// kBatches batches whatever the stream's length; each stage takes the batches in stream order, so the
// results do not depend on the threads' timing. Until the first batch is full (a short stream never
// starts a thread), and if no thread can be started, the stages run in the caller's thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "packet_clock.h"
#include "video_prescan.h"
#include "ts_packet.h"

namespace tscheck {

class ElementaryModel;

class ModelPipeline {
 public:
  static constexpr size_t kBatchEvents = 512;
  static constexpr uint32_t kBatches = 32;

  ModelPipeline() = default;
  ~ModelPipeline();  // ends the threads; what they had not done is dropped
  ModelPipeline(const ModelPipeline &) = delete;
  ModelPipeline &operator=(const ModelPipeline &) = delete;

  // The caller hands a model over with its first packet and touches it again only after drain().
  // lasting: p stays readable until settle() or drain(), so it is not copied.
  // prescan is model.prescan(), passed in so that no thread reads it from the model while another runs it.
  void packet(ElementaryModel &model, VideoPrescan *prescan, const uint8_t *p, bool lasting, int64_t number,
              int64_t time, double packetTicks, const StampAnchor &stamps);
  void lostData(ElementaryModel &model);
  // Returns when nothing refers to lasting packets handed over before.
  void settle();
  // Returns when every packet handed over has reached its model and the threads have ended.
  void drain();

 private:
  // One cache line: most packets are lasting and pass as a pointer.
  struct alignas(64) Event {
    ElementaryModel *model;
    VideoPrescan *prescan;  // the model's, for video: read here, not from the model another thread writes
    const uint8_t *data;  // the packet: the caller's lasting bytes or a copy in the batch; nullptr: lostData
    int64_t number, time;
    double packetTicks;
    StampAnchor stamps;
  };
  struct Batch {
    Event events[kBatchEvents];
    size_t count = 0;
    bool last = false;                    // the threads end after it
    std::unique_ptr<uint8_t[]> copies;  // kBatchEvents packets, made on the first packet to copy
    // Written by the scan: what it found, and where the notes of each event end.
    std::vector<ScanNote> notes;
    std::vector<VideoSequence> sequences;
    uint32_t noteEnd[kBatchEvents];
  };
  Event &next();
  void put(const Event &e);
  void keep(Event &e, const uint8_t *p);
  void submit();
  void start();
  void publish();
  void finishThreads(bool drop);
  void runScan();
  void runModels(bool scanHere);
  static void scan(Batch &batch);
  static void model(Batch &batch);
  template <typename Ready>
  static void waitFor(std::atomic<uint32_t> &counter, Ready ready);

  // Batch k of the stream fills batches_[k % kBatches]; the threads take them in that order.
  std::vector<std::unique_ptr<Batch>> batches_;
  Batch *current_ = nullptr;
  uint32_t filling_ = 0;  // the number of the batch being filled
  bool threadTried_ = false;
  std::thread scanThread_, modelThread_;
  // Each counter on a cache line of its own: one side writes it while another waits on it, and that
  // must not disturb the lines written for every packet.
  alignas(64) std::atomic<uint32_t> published_{0};  // batches handed to the scan
  alignas(64) std::atomic<uint32_t> scanned_{0};    // batches scanned, handed to the models
  alignas(64) std::atomic<uint32_t> done_{0};       // batches the models have finished
  alignas(64) std::atomic<bool> dropping_{false};
  std::atomic<bool> abandoned_{false};  // the model thread could not start: the scan thread ends
  char pad_[62] = {};
};

}  // namespace tscheck
