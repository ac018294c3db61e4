#pragma once
// Reads the parameters of MPEG audio and AC-3 elementary streams.

#include <cstdint>

#include "inspect/element_info.h"
#include "inspect/mapped_file.h"

namespace plexwright {

// Bits per second of a Layer II bit rate index (the high four bits of the header's third byte).
// Index 0 (free format) gives 0; index 15, forbidden by the standard, gives 500000.
uint64_t LayerTwoBitRate(int index);

// Fills info from the first frame header of a file that DetectKind found to be MPEG audio (header
// at offset 0). A file too short to hold the bit rate byte gets bit rate 0, as free format does.
void AnalyseMpegAudioStream(MappedFile &file, AudioInfo &info);

// AC-3: the bit rate is the placeholder 1 and the layer 0; bitStreamId is the first frame's bsid, so
// that an E-AC-3 stream (which starts with the same sync word) can be told apart.
void AnalyseAc3Stream(MappedFile &file, AudioInfo &info);

}  // namespace plexwright
