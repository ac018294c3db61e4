/*
 * Runs two buffers in series: each packet enters the first, and the section bytes it passes on
 * raise the level of the second, which drains at a fixed rate. Both levels are recorded at the end
 * of the packet.
 */
#include "system_model.h"

#include <algorithm>

#include "check_limits.h"
#include "ts_packet.h"

namespace tscheck {

SystemModel::SystemModel(int pmtPid)
    : tb_(kSystemRx),
      tbTrack_(pmtPid, BufferKind::SystemTransport, kTransportBufferSize),
      bTrack_(pmtPid, BufferKind::System, kSystemBufferSize) {
  tbTrack_.result().method = "Rx 1000000 bit/s";
  bTrack_.result().method = "Rbx 80000 bit/s";
}

void SystemModel::packet(int64_t time, double packetTicks, int sectionBytes, int64_t number) {
  // The first packet sets both clocks, so no draining is counted for the time before it.
  if (!started_) {
    started_ = true;
    now_ = time;
    tb_.start(time);
  }
  double delivered = 0;
  double tbLevel = tb_.arrive(time, packetTicks, kPacketBytes - sectionBytes, sectionBytes, delivered);
  int64_t end = tb_.now();
  // B_sys drains over the interval, then takes what TB_sys passed on in it.
  level_ =
      std::max(0.0, level_ - kSystemRbx * double(end - now_) / double(kTicksPerSecond) / 8.0) + delivered;
  now_ = std::max(now_, end);
  tbTrack_.level(end, tbLevel, number);
  bTrack_.level(end, level_, number);
}

// Moves the results out, so it belongs after the last packet.
std::vector<BufferResult> SystemModel::takeBuffers() {
  std::vector<BufferResult> out;
  out.push_back(std::move(tbTrack_.result()));
  out.push_back(std::move(bTrack_.result()));
  return out;
}

}  // namespace tscheck
