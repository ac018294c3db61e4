// MPEG-1 audio and AC-3 frame headers: validity, frame size and timing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexcore::estools {

// A valid MPEG audio header: 0xFF, high nibble 0xF, layer not 0, sampling_frequency not 3,
// bitrate_index 1..14. Needs 3 bytes.
bool isMpegAudioHeader(const uint8_t *bytes);
// Frame size in bytes of a valid MPEG audio header, 0 for an invalid one.
std::size_t mpegAudioFrameSize(const uint8_t *bytes);
// Sample rate of sampling_frequency 0, 1, 2 and samples per frame of the header's layer.
uint32_t mpegAudioSampleRate(const uint8_t *bytes);
uint32_t mpegAudioSamplesPerFrame(const uint8_t *bytes);

// A valid AC-3 syncframe start: 0x0B 0x77, fscod not 3, frmsizecod / 2 at most 18. Needs 5 bytes.
bool isAc3Header(const uint8_t *bytes);
std::size_t ac3FrameSize(const uint8_t *bytes);
// Sample rate of an fscod taken from the top two bits of `codeByte`; 0 for fscod 3.
uint32_t ac3SampleRate(uint8_t codeByte);
constexpr uint32_t kAc3SamplesPerFrame = 1536;

}  // namespace plexcore::estools
