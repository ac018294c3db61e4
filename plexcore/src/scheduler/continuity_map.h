// Last continuity_counter per PID, for streams that send packets of other PIDs or share one.
#pragma once
#include <array>
#include <cstdint>

namespace plex {

class ContinuityMap {
 public:
  ContinuityMap() { last_.fill(-1); }
  // First packet of a PID keeps `own` and records it; later ones with payload get last + 1 mod 16,
  // those without payload repeat the last value.
  uint8_t next(uint16_t pid, uint8_t own, bool hasPayload) {
    int8_t &l = last_[pid & 0x1FFF];
    if (l < 0) {
      l = static_cast<int8_t>(own & 0x0F);
    } else if (hasPayload) {
      l = static_cast<int8_t>((l + 1) & 0x0F);
    }
    return static_cast<uint8_t>(l);
  }

 private:
  std::array<int8_t, 8192> last_;
};

}  // namespace plex
