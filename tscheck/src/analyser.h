// One streaming pass over a transport stream: framing, timing, the TR 101 290 first and second
// priority checks, the T-STD of every audio and video stream and of each program's system
// information, and the timing figures. Memory does not grow with the stream's length.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "elementary_model.h"
#include "model_pipeline.h"
#include "packet_clock.h"
#include "packet_framer.h"
#include "pcr_checks.h"
#include "psi_sections.h"
#include "results.h"
#include "system_model.h"

namespace tscheck {

struct Options {
  bool dvb = false;
  int64_t ac3BufferSize = 0;  // 0: the standard size
};

class Analyser {
 public:
  explicit Analyser(const Options &options);
  ~Analyser();
  // lasting: the caller keeps these bytes readable, at the same place, until finish() or settle(), so
  // the packets in them are not copied on their way.
  void feed(const uint8_t *data, size_t size, bool lasting = false);
  // Nothing refers to the bytes of earlier lasting feeds any more: what still needs them is copied.
  void settle();
  // Ends the pass; the results are complete afterwards.
  void finish();
  const Results &results() const { return results_; }
  int64_t bytesRead() const { return framer_.bytesRead(); }

 private:
  struct Elementary;
  struct PidState {
    bool pmt = false;                   // a program's PMT PID
    Elementary *elementary = nullptr;  // in elementary_, when the PMT names it
    int8_t lastCc = -1;
    bool duplicate = false;
    bool referenced = false;
    bool pidErrorRaised = false;
    int64_t lastSeen = kNoTime;
    int64_t packets = 0;
    int chart = -1;  // index in the bit rate charts
  };
  struct Program {
    int number = 0;
    int64_t lastPmt = kNoTime;
    bool pmtErrorRaised = false;
    std::unique_ptr<SystemModel> system;
  };
  struct Elementary {
    StreamResult result;
    std::unique_ptr<ElementaryModel> model;
    VideoPrescan *prescan = nullptr;  // model->prescan(), kept here: the model runs in another thread
    bool modelled = false;
    int64_t lastPts = kNoTime;
  };

  void onTimed(const TimedPacket &tp);
  void packet(const uint8_t *p, int64_t number, int64_t time, bool lasting);
  bool continuity(const uint8_t *p, int pid, int64_t number, int64_t time);
  void psi(const uint8_t *p, int pid, int64_t number, int64_t time);
  void pat(const Section &s, int64_t time);
  void pmt(const Section &s, int pid, int64_t time);
  void pes(const uint8_t *p, int pid, Elementary &e, int64_t number, int64_t time, bool lasting);
  void pcr(const uint8_t *p, int pid, int64_t number, int64_t time);
  void watch(int64_t number, int64_t time);
  void bitrate(int pid, int64_t time);
  void closeWindows(int64_t until);
  void raise(IndicatorId id, int pid, int64_t number, int64_t time);
  double packetTicks() const;

  Options options_;
  PacketFramer framer_;
  PacketClock clock_;
  Results results_;
  std::vector<PidState> pids_;
  std::map<int, SectionAssembler> assemblers_;
  std::map<int, Program> programs_;  // by PMT PID
  std::map<int, Elementary> elementary_;
  std::map<int, PcrChecks> pcrChecks_;
  ModelPipeline models_;  // after elementary_: it ends before the models it runs go
  int64_t origin_ = kNoTime;  // time base value of the first timed packet
  int64_t lastTime_ = kNoTime;
  int64_t lastPat_ = kNoTime;
  bool patErrorRaised_ = false;
  int64_t sincewatch_ = 0;
  int64_t windowStart_ = 0;
  std::vector<int64_t> windowBytes_;
  std::vector<int> charted_;
  bool finished_ = false;
};

}  // namespace tscheck
