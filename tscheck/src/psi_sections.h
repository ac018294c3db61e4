// Collects the sections of one PSI PID from its packets (ISO/IEC 13818-1 2.4.4) and reads the PAT
// and PMT.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace tscheck {

uint32_t mpegCrc32(const uint8_t *data, size_t size);

struct Section {
  const uint8_t *data;  // from table_id
  size_t size;
  bool crcOk;  // true for sections without CRC
  int tableId() const { return data[0]; }
  bool longForm() const { return data[1] & 0x80; }
};

class SectionAssembler {
 public:
  using Sink = std::function<void(const Section &)>;
  // Feeds one packet's payload; returns the bytes that belong to sections (stuffing left out).
  size_t feed(const uint8_t *payload, size_t size, bool unitStart, const Sink &sink);
  void reset() { partial_.clear(); }

 private:
  size_t take(const uint8_t *data, size_t size, const Sink &sink);
  std::vector<uint8_t> partial_;
};

struct PatEntry {
  int program;
  int pid;
};
// Programs of a complete PAT section (program 0, the network PID, included).
std::vector<PatEntry> parsePat(const Section &s);

struct PmtStream {
  int type;
  int pid;
  bool ac3Descriptor;  // a DVB AC-3 descriptor or an "AC-3" registration in its ES_info
};
struct Pmt {
  int program = 0;
  int pcrPid = 0x1FFF;
  std::vector<PmtStream> streams;
};
bool parsePmt(const Section &s, Pmt &out);

}  // namespace tscheck
