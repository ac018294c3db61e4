// The T-STD path of a program's system information (ISO/IEC 13818-1 2.4.2.3): the PAT and PMT packets
// enter TB_sys, their section bytes go on to B_sys, which drains at Rbx_sys.
#pragma once
#include <cstdint>
#include <vector>

#include "elementary_model.h"
#include "transport_buffer.h"

namespace tscheck {

class SystemModel {
 public:
  explicit SystemModel(int pmtPid);
  void packet(int64_t time, double packetTicks, int sectionBytes, int64_t number);
  std::vector<BufferResult> takeBuffers();

 private:
  TransportBuffer tb_;
  BufferTrack tbTrack_, bTrack_;
  double level_ = 0;
  int64_t now_ = 0;
  bool started_ = false;
};

}  // namespace tscheck
