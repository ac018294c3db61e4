/*
 * Turns a sequence header into T-STD buffer sizes and rates. An MPEG-2 profile and level found in
 * the table decides first, then the MPEG-1 constrained limits, then the stream's own bit rate.
 * That choice fixes rmax and the VBV margin, from which the rates and mbs follow; ebs depends on
 * the declared VBV alone.
 */
#include "video_sizes.h"

#include <algorithm>

#include "check_limits.h"

namespace tscheck {

namespace {
struct ProfileLevel {
  int indication;
  const char *name;
  double rmax;     // bit/s
  int64_t vbvMax;  // bits
  bool highLevel;  // High-1440 and High: MB_n holds no VBV margin
};
const ProfileLevel kProfileLevels[] = {
    {0x58, "SP@ML", 15e6, 1835008, false},    {0x4A, "MP@LL", 4e6, 475136, false},
    {0x48, "MP@ML", 15e6, 1835008, false},    {0x46, "MP@H-14", 60e6, 7340032, true},
    {0x44, "MP@HL", 80e6, 9781248, true},     {0x3A, "SNR@LL", 4e6, 475136, false},
    {0x38, "SNR@ML", 15e6, 1835008, false},   {0x26, "Spatial@H-14", 60e6, 7340032, true},
    {0x18, "HP@ML", 20e6, 2441216, false},    {0x16, "HP@H-14", 80e6, 9781248, true},
    {0x14, "HP@HL", 100e6, 12222464, true},   {0x85, "422P@ML", 50e6, 9437184, false},
    {0x82, "422P@HL", 300e6, 47185920, true},
};
}  // namespace

VideoBufferSizes videoBufferSizes(const VideoSequence &seq) {
  VideoBufferSizes s;
  int64_t vbvBits = seq.vbvBufferSize * kVbvUnitBytes * 8;
  double rmax;
  int64_t margin = 0;  // VBVmax - vbv_buffer_size for the Low and Main levels
  const ProfileLevel *known = nullptr;
  for (const auto &pl : kProfileLevels)
    if (seq.mpeg2 && pl.indication == seq.profileLevel) known = &pl;
  if (known) {
    rmax = known->rmax;
    // A VBV above the level's maximum gives 0, so it can't shrink MB_n; at MP@ML, 1000000 bits
    // leave 835008.
    if (!known->highLevel) margin = std::max<int64_t>(0, known->vbvMax - vbvBits);
    s.profileLevel = known->name;
  } else if (!seq.mpeg2 && seq.bitRate <= kMpeg1Rmax && vbvBits <= kMpeg1VbvMaxBits) {
    rmax = kMpeg1Rmax;  // a constrained-parameter MPEG-1 stream
    // Needs no clamp, since the branch condition already bounds vbvBits.
    margin = kMpeg1VbvMaxBits - vbvBits;
    s.profileLevel = "CPB";
  } else {
    // The floor keeps rmax positive for a zero bit rate; margin stays 0.
    rmax = std::max<double>(double(seq.bitRate), 1e6);  // the stream's own maximum is all we know
  }
  s.rx = kVideoRateFactor * rmax;
  s.rbx = kVideoRateFactor * rmax;
  // Summed in bits, then cut to whole bytes.
  s.mbs = static_cast<int64_t>((kMuxBufferSeconds * rmax + kPesOverheadSeconds * rmax + double(margin)) / 8);
  s.ebs = vbvBits / 8;
  return s;
}

}  // namespace tscheck
