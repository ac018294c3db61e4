/*
 * Serialises program tables into byte vectors, ready to be split into packets. Each builder writes
 * its fields in wire order and appends the CRC last, because it covers all the bytes before it.
 * The PAT and PMT builders work out the total size first, since the length field comes before the
 * loops; these sums must stay in step with the fields pushed, as nothing here compares them.
 */
#include "psi/psi_sections.h"

#include "psi/crc32.h"

namespace plex {

std::vector<uint8_t> flattenDescriptors(const DescriptorList *list) {
  std::vector<uint8_t> out;
  // A null list gives an empty result; a length of zero or less, or null bytes, ends the list.
  for (const DescriptorList *d = list; d && d->Length > 0 && d->Bytes; ++d)
    out.insert(out.end(), d->Bytes, d->Bytes + d->Length);
  return out;
}

void appendCrc(std::vector<uint8_t> &section) {
  uint32_t crc = crc32Mpeg(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
}

namespace {
// The length counts only what follows it, CRC included, so three bytes come off: a 16-byte section
// gets 13, written as B0 0D.
void putLength(std::vector<uint8_t> &s, size_t size) {
  s.push_back(static_cast<uint8_t>(0xB0 | (((size - 3) >> 8) & 0x0F)));
  s.push_back(static_cast<uint8_t>((size - 3) & 0xFF));
}
// Also writes the 12-bit descriptor lengths, with 0xF0 as the high bits.
void putPid(std::vector<uint8_t> &s, uint8_t high, unsigned pid) {
  s.push_back(static_cast<uint8_t>(high | ((pid >> 8) & 0x1F)));
  s.push_back(static_cast<uint8_t>(pid & 0xFF));
}
void put16(std::vector<uint8_t> &s, unsigned v) {
  s.push_back(static_cast<uint8_t>(v >> 8));
  s.push_back(static_cast<uint8_t>(v & 0xFF));
}
}  // namespace

std::vector<uint8_t> buildPat(uint16_t transportStreamId, uint8_t version, int networkPid,
                              const std::vector<PatEntry> &programs) {
  // Eight bytes before the loop and four of CRC make the 12; one program without a network PID
  // gives 16.
  size_t size = 12 + 4 * programs.size() + (networkPid ? 4 : 0);
  std::vector<uint8_t> s;
  s.reserve(size);
  s.push_back(0x00);
  putLength(s, size);
  put16(s, transportStreamId);
  s.push_back(static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)));
  s.push_back(0x00);
  s.push_back(0x00);
  if (networkPid) {
    put16(s, 0);
    putPid(s, 0xE0, static_cast<unsigned>(networkPid));
  }
  for (const auto &p : programs) {
    put16(s, p.programNumber);
    putPid(s, 0xE0, p.pmtPid);
  }
  appendCrc(s);
  return s;
}

std::vector<uint8_t> buildPmt(const PmtDescription &pmt) {
  size_t size = 16 + pmt.programDescriptors.size();
  for (const auto &e : pmt.streams) size += 5 + e.descriptors.size();
  std::vector<uint8_t> s;
  s.reserve(size);
  s.push_back(0x02);
  putLength(s, size);
  put16(s, pmt.programNumber);
  s.push_back(static_cast<uint8_t>(0xC1 | ((pmt.version & 0x1F) << 1)));
  s.push_back(0x00);
  s.push_back(0x00);
  putPid(s, 0xE0, pmt.pcrPid);
  putPid(s, 0xF0, static_cast<unsigned>(pmt.programDescriptors.size()) & 0x0FFF);
  s.insert(s.end(), pmt.programDescriptors.begin(), pmt.programDescriptors.end());
  for (const auto &e : pmt.streams) {
    s.push_back(e.streamType);
    putPid(s, 0xE0, e.pid);
    putPid(s, 0xF0, static_cast<unsigned>(e.descriptors.size()) & 0x0FFF);
    s.insert(s.end(), e.descriptors.begin(), e.descriptors.end());
  }
  appendCrc(s);
  return s;
}

std::vector<uint8_t> buildEmptyPmt(uint16_t programNumber, uint8_t realVersion, uint16_t pcrPid) {
  std::vector<uint8_t> s{0x02, 0xB0, 0x0D};
  put16(s, programNumber);
  // The subtraction wraps modulo 32, so a real version of 0 is preceded by 31 and the two versions
  // always differ.
  s.push_back(static_cast<uint8_t>(0xC1 | (((realVersion - 1) & 0x1F) << 1)));
  s.push_back(0x00);
  s.push_back(0x00);
  putPid(s, 0xE0, pcrPid);
  s.push_back(0xF0);
  s.push_back(0x00);
  appendCrc(s);
  return s;
}

}  // namespace plex
