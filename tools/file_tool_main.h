// The shared main of the file-tool programs: --help prints the usage, --version the version, anything
// else goes to the library entry; the exit status is 0 for 0, else the magnitude of the negative result.
#pragma once
#include <cstdio>
#include <cstring>

#include "plexcore.h"
#include "program_version.h"

// The option lines every file tool's --help ends with.
inline constexpr const char *kFileToolOptions =
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n";

inline int runFileTool(int argc, char *argv[], const char *program, const char *usage,
                       int32_t (*entry)(int32_t, char *[])) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    std::fputs(kFileToolOptions, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    plexwright::printProgramVersion(program);
    return 0;
  }
  const int32_t result = entry(argc - 1, argv + 1);
  return result == 0 ? 0 : (result < 0 ? -result : 1);
}
