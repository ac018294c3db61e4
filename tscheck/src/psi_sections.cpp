/*
 * Rebuilds sections from packet payloads and reads the tables in them. feed() uses the pointer
 * field to tell the end of an old section from the start of new ones, and take() gathers bytes in
 * partial_ until the length in the section's header is reached. The sink's Section points into
 * partial_, which is cleared once the sink returns, so data to be kept must be copied. The two
 * parsers do not look at crcOk; that is left to their caller.
 */
#include "psi_sections.h"

#include <algorithm>
#include <array>

namespace tscheck {

namespace {
constexpr size_t kMaxSection = 4096;  // private sections; PAT and PMT stop at 1024

std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[i] = c;
  }
  return t;
}
const std::array<uint32_t, 256> kCrcTable = makeCrcTable();

size_t sectionLength(const uint8_t *d) {
  // The 12-bit length counts what follows the first 3 bytes: B0 0D gives 13 + 3 = 16.
  return 3 + ((size_t(d[1]) & 0x0F) << 8 | d[2]);
}
}  // namespace

uint32_t mpegCrc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = crc << 8 ^ kCrcTable[(crc >> 24 ^ data[i]) & 0xFF];
  return crc;
}

size_t SectionAssembler::feed(const uint8_t *payload, size_t size, bool unitStart, const Sink &sink) {
  if (size == 0) return 0;
  size_t used = 0;
  if (unitStart) {
    size_t pointer = payload[0];
    if (1 + pointer > size) {
      partial_.clear();
      return 0;
    }
    if (!partial_.empty()) used += take(payload + 1, pointer, sink);
    // A new section starts after the pointer bytes, so one still incomplete here can never be
    // finished.
    partial_.clear();
    used += 1 + pointer;
    payload += 1 + pointer;
    size -= 1 + pointer;
    // Sections that start in this packet, until stuffing.
    while (size > 0 && payload[0] != 0xFF) {
      partial_.clear();
      size_t n = take(payload, size, sink);
      used += n;
      payload += n;
      size -= n;
      if (!partial_.empty()) break;  // continues in the next packet
    }
    return used;
  }
  if (partial_.empty()) return 0;  // no section under way: the start was lost
  return take(payload, size, sink);
}

// Adds bytes to the section under way (or starts one); delivers it when complete. Returns the bytes used.
size_t SectionAssembler::take(const uint8_t *data, size_t size, const Sink &sink) {
  size_t need = 3;
  // A header may be split between packets, so the length is read only once 3 bytes are there.
  if (partial_.size() >= 3) need = sectionLength(partial_.data());
  size_t used = 0;
  while (used < size) {
    size_t n = std::min(size - used, need - partial_.size());
    partial_.insert(partial_.end(), data + used, data + used + n);
    used += n;
    if (partial_.size() == 3 && need == 3) {
      need = sectionLength(partial_.data());
      if (need > kMaxSection) {
        // Gives up the bytes passed in; with partial_ empty, later payloads are ignored until a
        // unit start.
        partial_.clear();
        return size;
      }
    }
    if (partial_.size() == need) {
      Section s{partial_.data(), partial_.size(), true};
      // The CRC run over a section including its own CRC_32 leaves 0 when intact; 12 bytes are the
      // 8-byte header and the CRC.
      if (s.longForm()) s.crcOk = s.size >= 12 && mpegCrc32(s.data, s.size) == 0;
      sink(s);
      partial_.clear();
      return used;
    }
  }
  return used;
}

std::vector<PatEntry> parsePat(const Section &s) {
  std::vector<PatEntry> out;
  if (s.size < 12) return out;
  // Stops before the CRC: a 16-byte section has one entry, at 8. The size check above keeps the
  // subtraction from wrapping.
  for (size_t at = 8; at + 4 <= s.size - 4; at += 4)
    out.push_back({s.data[at] << 8 | s.data[at + 1], (s.data[at + 2] & 0x1F) << 8 | s.data[at + 3]});
  return out;
}

bool parsePmt(const Section &s, Pmt &out) {
  if (s.size < 16) return false;
  const uint8_t *d = s.data;
  size_t end = s.size - 4;
  out.program = d[3] << 8 | d[4];
  out.pcrPid = (d[8] & 0x1F) << 8 | d[9];
  size_t at = 12 + ((size_t(d[10]) & 0x0F) << 8 | d[11]);
  out.streams.clear();
  while (at + 5 <= end) {
    PmtStream st{d[at], (d[at + 1] & 0x1F) << 8 | d[at + 2], false};
    size_t info = (size_t(d[at + 3]) & 0x0F) << 8 | d[at + 4];
    // A descriptor length that runs past the section is cut at the CRC, and the outer loop then
    // ends.
    size_t dAt = at + 5, dEnd = std::min(end, dAt + info);
    while (dAt + 2 <= dEnd) {
      int tag = d[dAt], len = d[dAt + 1];
      if (tag == 0x6A) st.ac3Descriptor = true;
      if (tag == 0x05 && len >= 4 && dAt + 6 <= dEnd && d[dAt + 2] == 'A' && d[dAt + 3] == 'C' &&
          d[dAt + 4] == '-' && d[dAt + 5] == '3')
        st.ac3Descriptor = true;
      dAt += 2 + size_t(len);
    }
    out.streams.push_back(st);
    at += 5 + info;
  }
  return true;
}

}  // namespace tscheck
