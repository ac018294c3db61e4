// PAT and PMT section bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "plexcore.h"

namespace plex {

struct PatEntry {
  uint16_t programNumber;
  uint16_t pmtPid;
};

struct PmtStreamEntry {
  uint8_t streamType;
  uint16_t pid;
  std::vector<uint8_t> descriptors;
};

struct PmtDescription {
  uint16_t programNumber = 0;
  uint8_t version = 0;
  uint16_t pcrPid = 0;
  std::vector<uint8_t> programDescriptors;
  std::vector<PmtStreamEntry> streams;
};

// Concatenates the bytes of a descriptor list (pairs ended by a zero length).
std::vector<uint8_t> flattenDescriptors(const DescriptorList *list);
// Appends the CRC_32 of the bytes so far, most significant byte first.
void appendCrc(std::vector<uint8_t> &section);

std::vector<uint8_t> buildPat(uint16_t transportStreamId, uint8_t version, int networkPid,
                              const std::vector<PatEntry> &programs);
std::vector<uint8_t> buildPmt(const PmtDescription &pmt);
// The 16-byte one-time PMT sent in front of the real one; version is the real one's minus 1.
std::vector<uint8_t> buildEmptyPmt(uint16_t programNumber, uint8_t realVersion, uint16_t pcrPid);

}  // namespace plex
