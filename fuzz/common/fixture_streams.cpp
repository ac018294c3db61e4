/*
 * Loads the leading bytes of four fixture files on first use and hands out the same copy
 * afterwards.
 */
#include "fixture_streams.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {
namespace {

std::vector<uint8_t> readPrefix(const char *name, size_t maxBytes) {
  const std::string path = std::string(PLEXWRIGHT_FIXTURES) + "/" + name;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "fuzz set-up: cannot read fixture %s\n", path.c_str());
    std::abort();
  }
  std::vector<uint8_t> bytes(maxBytes);
  // Shrinks to what was really read, so a file shorter than the limit is accepted and only an
  // empty one aborts.
  bytes.resize(std::fread(bytes.data(), 1, maxBytes, file));
  std::fclose(file);
  if (bytes.empty()) {
    std::fprintf(stderr, "fuzz set-up: fixture %s is empty\n", path.c_str());
    std::abort();
  }
  return bytes;
}

}  // namespace

const FixtureStreams &fixtureStreams() {
  // The order must match the fields of FixtureStreams, which are filled by position.
  static const FixtureStreams streams{
      readPrefix("inspect/video_576i_main.mpv", 1 << 20),
      readPrefix("audio_48k.ac3", 3 * 1536),
      readPrefix("audio_48k.mp2", 4 * 576),
      readPrefix("data_packets.ts", 8 * 188),
  };
  return streams;
}

}  // namespace fuzzing
