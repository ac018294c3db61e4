/*
 * Gives each fuzzing process its own pair of temporary files; the process ID in the names keeps
 * parallel workers apart.
 */
#include "fuzz_file_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzing {
namespace {
std::string temporaryPath(const char *suffix) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/plexwright-fuzz-" + std::to_string(getpid()) + suffix;
}
}  // namespace

const std::string &inputPath() {
  // Static, so pointers taken from the string stay valid between calls.
  static const std::string path = temporaryPath(".in");
  return path;
}

const std::string &outputPath() {
  static const std::string path = temporaryPath(".out");
  return path;
}

void writeInput(const uint8_t *data, std::size_t size) {
  // Opening with "wb" truncates, so no bytes of a longer earlier input remain.
  std::FILE *file = std::fopen(inputPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

void silenceStandardOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

}  // namespace fuzzing
