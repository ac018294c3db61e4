// What a check found, as plain data: the renderers (text, JSON, HTML) read only this.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "series.h"

namespace tscheck {

constexpr int64_t kNoTime = INT64_MIN;

enum class IndicatorId {
  TsSyncLoss,
  SyncByteError,
  PatError2,
  ContinuityCountError,
  PmtError2,
  PidError,
  TransportError,
  CrcError,
  PcrRepetitionError,
  PcrDiscontinuityIndicatorError,
  PcrAccuracyError,
  PtsError,
  Count
};
constexpr int kIndicatorCount = static_cast<int>(IndicatorId::Count);

struct IndicatorInfo {
  const char *name;
  int priority;
};
const IndicatorInfo &indicatorInfo(IndicatorId id);

struct IndicatorResult {
  int64_t count = 0;
  int64_t firstPacket = -1;
  int64_t firstTime = kNoTime;  // ticks from the stream's first packet
  int firstPid = -1;
  std::vector<int> pids;  // every PID it occurred on, in order of first occurrence
};

enum class BufferKind { Transport, Multiplex, Elementary, Main, SystemTransport, System };
const char *bufferName(BufferKind kind);

struct BufferResult {
  int pid = 0;  // elementary PID, or the PMT PID for the system buffers of a program
  BufferKind kind = BufferKind::Transport;
  int64_t size = 0;  // bytes
  double peak = 0;   // bytes
  int64_t overflows = 0, underflows = 0;
  int64_t firstEventTime = kNoTime;
  int64_t firstEventPacket = -1;
  double firstEventLevel = 0;  // fullness at the first event
  std::string method;          // how the buffer was sized or drained ("leak", "vbv_delay", ...)
  Series occupancy;
  bool passed() const { return overflows == 0 && underflows == 0; }
};

enum class StreamKind { Video, MpegAudio, Ac3, Other };

struct StreamResult {
  int pid = 0;
  int program = 0;
  int streamType = 0;
  StreamKind kind = StreamKind::Other;
  std::string description;  // "MPEG-2 video MP@ML 720x480", "MPEG audio layer 2 48 kHz", ...
  int64_t accessUnits = 0;
  double pcrPtsMinMs = 0, pcrPtsMaxMs = 0;  // PTS minus the system time when its PES header arrived
  bool havePcrPts = false;
};

struct PidResult {
  int pid = 0;
  int64_t packets = 0;
  Series bitrate{27000000 / 10};  // bit/s, one value per 100 ms of transport time
};

struct Results {
  std::string name;
  int packetSize = 188;
  int64_t packets = 0;
  int64_t bytes = 0;
  int64_t duration = 0;         // ticks, first to last packet
  double transportRate = 0;     // bit/s from the first and last PCR of the time base
  int pcrPid = -1;              // the PID whose PCRs time the stream
  double pcrJitterMaxNs = 0;    // largest distance of a PCR from its constant-rate line
  double pcrIntervalMaxMs = 0;  // longest time between two PCRs
  int64_t pcrCount = 0;
  int64_t pcrUnmeasured = 0;  // PCRs of the time base in stretches of variable rate: accuracy not judged
  bool timed = false;         // PCRs were found, so times and buffers mean something
  bool dvb = false;
  int64_t ac3BufferSize = 0;
  std::array<IndicatorResult, kIndicatorCount> indicators;
  std::vector<BufferResult> buffers;
  std::vector<StreamResult> streams;
  std::vector<PidResult> pids;  // the PIDs charted, in PID order
  Series pcrJitterNs{27000};
  Series pcrIntervalMs{27000};

  bool passed() const;
};

}  // namespace tscheck
