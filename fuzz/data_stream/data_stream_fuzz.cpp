// Fuzzer bytes as the input of a data stream, through the C interface with an in-memory read
// callback. The first four bytes choose the options: the stream's rate, RenumberCC, SendWhenReady,
// StreamType, whether the stream belongs to a program or to the transport, the transport rate,
// smoothing, and how many bytes each refill appends (a host reading a pipe fills the ring only
// partly). In the checked mode (option bit 0x80) each 188-byte unit gets a sync byte, a PID from
// 0x100 to 0x10F and never an adaptation field alone, so the oracle can follow the packets: every one of them
// must come out once, in order, unchanged except for the continuity counter that RenumberCC rewrites. When
// the stream carries its program's PCR, the library's PCR packets on PID 0x100 (adaptation field only) come
// in between and must repeat that PID's last counter.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bounded_mux.h"
#include "plexcore.h"

namespace {

constexpr uint32_t kPmtPid = 0x30;
constexpr uint32_t kPcrPid = 0x31;
constexpr uint32_t kListedPid = 0x100;
constexpr int kPacket = 188;

[[noreturn]] void fail(const char *what, long long value) {
  std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

int pidOf(const uint8_t *packet) {
  return ((packet[1] & 0x1F) << 8) | packet[2];
}
bool hasPayload(const uint8_t *packet) {
  return (packet[3] & 0x10) != 0;
}
bool adaptationOnly(const uint8_t *packet) {
  return (packet[3] & 0x30) == 0x20;
}
bool carriesPcr(const uint8_t *packet) {
  return (packet[3] & 0x20) != 0 && packet[4] > 0 && (packet[5] & 0x10) != 0;
}

// Every input packet, on its PID from 0x100 to 0x10F, appears once and in order. With renumbering
// the counters of each PID run on from the first packet sent on it (the library's PCR packets
// included); else the data packets keep their own. Packets with an adaptation field only on those
// PIDs can only be the library's PCR packets, which repeat the PID's last counter.
void checkPassThrough(const std::vector<uint8_t> &in, const std::vector<uint8_t> &out, bool renumber) {
  size_t next = 0;
  int lastOut[16];
  bool sent[16] = {};
  for (size_t at = 0; at + kPacket <= out.size(); at += kPacket) {
    const uint8_t *o = out.data() + at;
    const int pid = pidOf(o);
    if (pid < 0x100 || pid > 0x10F) continue;
    const int slot = pid - 0x100;
    const int counter = o[3] & 0x0F;
    if (adaptationOnly(o)) {
      if (pid != kListedPid || !carriesPcr(o))
        fail("packet with an adaptation field only on a data PID, output offset", static_cast<long long>(at));
      if (sent[slot] && counter != lastOut[slot])
        fail("PCR packet breaks the data PID's continuity, output offset", static_cast<long long>(at));
      lastOut[slot] = counter;
      sent[slot] = true;
      continue;
    }
    if (next + kPacket > in.size())
      fail("more data packets out than in, at output offset", static_cast<long long>(at));
    const uint8_t *i = in.data() + next;
    int expectedCounter = i[3] & 0x0F;
    if (renumber && sent[slot]) expectedCounter = hasPayload(i) ? (lastOut[slot] + 1) & 0x0F : lastOut[slot];
    if (std::memcmp(o, i, 3) != 0 || (o[3] & 0xF0) != (i[3] & 0xF0) || counter != expectedCounter ||
        std::memcmp(o + 4, i + 4, kPacket - 4) != 0) {
      if (std::getenv("PLEXWRIGHT_FUZZ_DUMP"))
        std::fprintf(stderr, "in  %02X %02X %02X %02X %02X %02X\nout %02X %02X %02X %02X %02X %02X\n", i[0],
                     i[1], i[2], i[3], i[4], i[5], o[0], o[1], o[2], o[3], o[4], o[5]);
      fail("data packet changed on its way, input offset", static_cast<long long>(next));
    }
    lastOut[slot] = counter;
    sent[slot] = true;
    next += kPacket;
  }
  const size_t whole = in.size() / kPacket * kPacket;
  if (next != whole) fail("data packets lost: input bytes passed", static_cast<long long>(next));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
  std::vector<uint8_t> stream(data + 4, data + size);
  const bool checked = a & 0x80;
  if (checked) {
    for (size_t at = 0; at + kPacket <= stream.size(); at += kPacket) {
      stream[at] = 0x47;
      stream[at + 1] = static_cast<uint8_t>((stream[at + 1] & 0xE0) | 0x01);
      stream[at + 2] &= 0x0F;
      // Adaptation field only is left to the library's PCR packets, so that they stand apart.
      if ((stream[at + 3] & 0x30) == 0x20) stream[at + 3] |= 0x10;
    }
  }

  static const double kRates[4] = {1e5, 1e6, 4e6, 188 * 8 * 10.0};
  static const double kTransportRates[4] = {0, 1e7, 2e6, 5e5};
  static const size_t kChunks[8] = {0, 0, 0, 1, 100, 187, 188, 1000};
  DataStreamRecord record{};
  record.StreamFlags = kListedPid;
  if (a & 0x01) record.StreamFlags |= SF_RENUMBER_CC;
  if (a & 0x02) record.StreamFlags |= SF_SEND_WHEN_READY;
  if (a & 0x04) record.StreamFlags |= SF_TRANSPORT_PRIORITY;
  record.StreamType = (a & 0x08) ? 0 : 6;
  record.Rate = kRates[(a >> 4) & 3];
  record.StreamDelay = (b & 0x80) ? 900 : 0;
  if (b & 0x40) {
    record.SmoothingRate = 2000000;
    record.SmoothingSize = 4 * kPacket;
  }
  fuzzing::MemoryInput input{stream.data(), stream.size()};
  input.maxChunk = kChunks[b & 7];
  record.InputHandle = &input;

  MuxConfig cfg{};
  ProgramRecord program{};
  const bool inProgram = !(c & 0x01);
  cfg.PSIFlags = (c & 0x02) ? 0 : PSI_GENERATE_PSI;
  cfg.PSIPATrep = cfg.PSIPMTrep = 10;
  cfg.TransportRate = kTransportRates[(c >> 2) & 3];
  cfg.TransportDelay = (c & 0x10) ? 450 : 0;
  cfg.OutBufPackets = (c & 0x20) ? 7 : 0;
  if (inProgram) {
    program.ProgramNumber = 1;
    // The PCR rides on the data stream itself or on a PCR-only stream of its own.
    const uint32_t pcr = (d & 0x01) ? kListedPid : kPcrPid;
    program.PIDWord = pcr | (kPmtPid << PROG_PMT_PID_SHIFT);
    program.PCRInterval = 40;
    program.ProgramDataStreams[0] = &record;
    cfg.Programs = &program;
  } else {
    cfg.DataStreams[0] = &record;
  }

  fuzzing::MuxLimits limits;
  limits.keepOutput = checked;
  limits.maxPackets = 400000;
  const fuzzing::MuxResult result = fuzzing::runBoundedMux(cfg, limits);
  fuzzing::checkWholePackets(result, kPacket);
  if (checked && result.errors == 0 && !result.initFailed)
    checkPassThrough(stream, result.output, record.StreamFlags & SF_RENUMBER_CC);
  return 0;
}
