// Small edits on a transport stream held in memory, to make streams with one fault from a clean one.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace tscheck_test {

using Stream = std::vector<uint8_t>;
constexpr size_t kPacket = 188;

inline size_t packetCount(const Stream &s) {
  return s.size() / kPacket;
}
inline uint8_t *packetAt(Stream &s, size_t i) {
  return s.data() + i * kPacket;
}
int pidOf(const uint8_t *p);
bool hasPcr(const uint8_t *p);
int64_t pcrOf(const uint8_t *p);  // 27 MHz
void setPcr(uint8_t *p, int64_t pcr);
// Takes the PCR out of the adaptation field, leaving stuffing in its place.
void removePcr(uint8_t *p);
// The packet becomes a null packet (PID 0x1FFF): the slot stays, its content is gone.
void makeNull(uint8_t *p);
// Adds `ticks90` to the PTS and DTS of every PES header of `pid`.
void shiftStamps(Stream &s, int pid, int64_t ticks90);
// Time of packet i in seconds from the first packet, at the constant rate the PCRs give.
double packetSeconds(const Stream &s, size_t i);
// Index of the first packet at or after `seconds` that matches.
size_t findPacket(const Stream &s, double seconds, const std::function<bool(const uint8_t *)> &match);

}  // namespace tscheck_test
