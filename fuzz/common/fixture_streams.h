// Short pieces of the real streams in tests/fixtures, read once per process: small enough that a
// multiplex of them takes milliseconds, real enough that the producers go past acquisition.
#pragma once
#include <cstdint>
#include <vector>

namespace fuzzing {

struct FixtureStreams {
  std::vector<uint8_t> video;      // MPEG-2 video, 576i: sequence header, GOP and two pictures
  std::vector<uint8_t> ac3;        // three AC-3 frames, 48 kHz, 384 kbit/s
  std::vector<uint8_t> mpegAudio;  // four MPEG-1 Layer II frames, 48 kHz, 192 kbit/s
  std::vector<uint8_t> data;       // eight 188-byte transport packets
};

// Aborts with a message naming the file when a fixture cannot be read.
const FixtureStreams &fixtureStreams();

}  // namespace fuzzing
