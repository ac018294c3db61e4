// A reader of our transport stream output for tests: per PID the continuity counters, PCRs and PES
// packets with their timestamps and payload, the reassembled elementary stream with the arrival of
// every byte, and a decoder-buffer check in the manner of the T-STD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tsread {

constexpr double kTicksPerSecond = 27000000.0;

struct PcrSample {
  size_t packet = 0;  // packet index in the file
  uint64_t base = 0;  // 33-bit 90 kHz base
  uint32_t ext = 0;   // 9-bit 27 MHz extension
  bool discontinuity = false;
  double ticks() const { return static_cast<double>(base) * 300.0 + ext; }
};

struct PesPacket {
  size_t firstPacket = 0;  // packet that carries the PES header
  uint8_t streamId = 0;
  uint32_t declaredLength = 0;  // PES_packet_length (0 = unbounded)
  uint8_t flags = 0;            // the byte after the length: 0x80 | priority, alignment, copyright, original
  bool hasPts = false, hasDts = false;
  uint64_t pts = 0, dts = 0;  // 90 kHz
  bool ptsMarkersOk = true;   // prefix and marker bits of the timestamps are as the standard wants
  uint32_t headerLength = 0;  // 9 + PES_header_data_length
  size_t esOffset = 0;        // where its payload starts in the PID's elementary stream
  std::vector<uint8_t> payload;
  bool randomAccess = false;  // random_access_indicator in the packet that starts it
  bool headerOk = true;       // a well-formed header (start code, lengths within the packet data)
  uint64_t decodeTime() const { return hasDts ? dts : pts; }
};

struct PidStream {
  uint16_t pid = 0;
  size_t packets = 0;
  int ccErrors = 0;            // counters that do not continue (discontinuity_indicator excused)
  int discontinuityFlags = 0;  // packets with discontinuity_indicator set
  int spliceCountdowns = 0;    // packets with splicing_point_flag
  std::vector<PcrSample> pcrs;
  std::vector<PesPacket> pes;
  // Elementary stream: every PES payload byte in order; for each payload-carrying packet the
  // packet index and the stream offset after its bytes.
  std::vector<uint8_t> es;
  std::vector<std::pair<size_t, size_t>> esPackets;
  int adaptationOnlyPackets = 0;
  int transportPriorityPackets = 0;
};

// A PAT or PMT section: PID 0 and every PMT PID a PAT with a good CRC names.
struct PsiSection {
  uint16_t pid = 0;
  uint8_t tableId = 0;
  size_t packet = 0;  // packet where the section starts
  size_t bytes = 0;   // 3 + section_length
  bool crcOk = false;
};

struct TsFile {
  size_t packetCount = 0;
  int syncErrors = 0;  // packets not starting with 0x47
  int packetSize = 188;
  std::map<uint16_t, PidStream> pids;
  std::vector<PsiSection> psiSections;  // every whole section, in order
  int psiCrcErrors = 0;
  const PidStream *find(uint16_t pid) const {
    auto it = pids.find(pid);
    return it == pids.end() ? nullptr : &it->second;
  }
};

// Reads packets of `packetSize` bytes (the first 188 of each are the transport packet).
TsFile readTransportStream(const uint8_t *data, size_t size, int packetSize = 188);
inline TsFile readTransportStream(const std::vector<uint8_t> &bytes, int packetSize = 188) {
  return readTransportStream(bytes.data(), bytes.size(), packetSize);
}

// Arrival clock of the file, fitted through the first and last PCR of `pcrPid`: the time (27 MHz
// ticks) at which the last byte of a packet has arrived. Valid only when the PID has two PCRs.
struct ArrivalClock {
  bool valid = false;
  double firstPcrTicks = 0;
  size_t firstPcrPacket = 0;
  double ticksPerPacket = 0;  // 1504 bits at the fitted rate
  double rate = 0;            // bits per second
  double packetEnd(size_t packet) const {
    // The PCR stamps byte 10 of its packet; the packet's last byte comes 177 bytes later.
    return firstPcrTicks +
           (static_cast<double>(packet) - static_cast<double>(firstPcrPacket)) * ticksPerPacket +
           ticksPerPacket * 177.0 / 188.0;
  }
};
ArrivalClock arrivalClock(const TsFile &ts, uint16_t pcrPid);

// The PCRs of one PID against the packet timeline: a multiplexer of constant rate stamps PCR(n) =
// origin + n x packet time (a terminated stream stretches the packet time, still the same for every
// packet). The line runs through the first and the last PCR; truncating to whole ticks puts each
// PCR within a tick of it. PCRs that wrap at 2^33 x 300 ticks are unwrapped.
struct PcrLine {
  bool valid = false;  // two PCRs or more
  size_t pcrs = 0;
  double ticksPerPacket = 0;  // fitted packet time
  double originTicks = 0;     // the line at packet 0: the multiplex's start time
  double worstOffTicks = 0;   // largest distance of a PCR from the line
  size_t offLine = 0;         // PCRs more than a tick from it
  std::string firstProblem;
  bool ok() const { return offLine == 0; }
};
PcrLine pcrLine(const TsFile &ts, uint16_t pcrPid);

// What every stream must pass whatever it carries: each PAT and PMT section with a good CRC, and the
// PCRs of every PID on their line. Empty when all is well, else one line per problem.
std::string streamProblems(const TsFile &ts);

// One access unit: the elementary-stream bytes [begin, end) removed at its decoding time.
struct AccessUnit {
  size_t begin = 0, end = 0;
  bool hasTime = false;
  double decodeTicks = 0;  // 27 MHz ticks (timestamp x 300)
  int pictureType = 0;     // video: picture_coding_type; 0 elsewhere
};

// Each PES payload is one unit, removed at its DTS (or PTS); units without a timestamp are merged
// into the preceding timed unit.
std::vector<AccessUnit> pesAccessUnits(const PidStream &s);
// Video: a unit starts at the first sequence, GOP or picture start code after a picture; its time is
// the timestamp of the PES whose payload holds its picture start code as the first one; pictures of
// PES packets without timestamps get times interpolated between their timed neighbours.
std::vector<AccessUnit> videoAccessUnits(const PidStream &s);
// vbv_buffer_size of the first sequence header (with the sequence extension's high bits) in bytes.
int64_t videoBufferBytes(const PidStream &s);

struct BufferCheck {
  bool ok = true;
  size_t lateUnits = 0;        // units whose last byte arrived after their decoding time
  double worstLateTicks = 0;   // largest lateness (0 when none late)
  int64_t maxFullness = 0;     // largest number of bytes buffered
  size_t overflowPackets = 0;  // packets after whose arrival the buffer held more than its size
  size_t untimedUnits = 0;     // units without any time (ignored)
  std::string firstProblem;
};
// Bytes enter the buffer when their packet has arrived and leave at their unit's decoding time.
// `lateToleranceTicks` excuses lateness up to that many ticks.
BufferCheck checkDecoderBuffer(const PidStream &s, const std::vector<AccessUnit> &units,
                               const ArrivalClock &clock, int64_t bufferBytes, double lateToleranceTicks = 0);

}  // namespace tsread
