// Fuzzer bytes as a plexmux configuration file, read the way `plexmux -c FILE` reads it, followed by
// command-line arguments: whatever follows the first NUL byte, split at further NUL bytes. The plan
// is then turned into the library's records with every Key = Value through the value parsers. Bad
// input must end in a UsageError with a message; nothing else may escape, and nothing may crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "build_config.h"
#include "fuzz_file_input.h"
#include "mux_plan.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

std::vector<std::string> splitAtNul(const uint8_t *data, size_t size) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      parts.emplace_back(reinterpret_cast<const char *>(data) + start, i - start);
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  const size_t fileSize = nul ? static_cast<size_t>(nul - data) : size;
  fuzzing::writeInput(data, fileSize);

  // The configuration file first, then the extra arguments, as a user would combine them.
  std::vector<std::string> args{"-o", fuzzing::outputPath(), "-c", fuzzing::inputPath()};
  if (nul) {
    for (std::string &arg : splitAtNul(nul + 1, size - fileSize - 1)) {
      // A second -c would read files the fuzzer names; the first one is the input.
      if (arg == "-c" || arg == "--config") continue;
      args.push_back(std::move(arg));
    }
  }
  try {
    plexmux::MuxPlan plan = plexmux::parseCommandLine(args);
    plexmux::BuiltConfig built;
    plexmux::buildConfig(plan, built);
    if (built.inputs.size() != built.videos.size() + built.audios.size() + built.datas.size())
      fail("a stream record without its input");
  } catch (const plexmux::UsageError &error) {
    if (error.message.empty()) fail("usage error without a message");
  }
  return 0;
}
