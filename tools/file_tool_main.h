// The shared main of the file-tool programs: --help prints the usage, anything else goes to the
// library entry; the exit status is 0 for 0, else the magnitude of the negative result.
#pragma once
#include <cstdio>
#include <cstring>

#include "plexcore.h"

inline int runFileTool(int argc, char *argv[], const char *usage, int32_t (*entry)(int32_t, char *[])) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  const int32_t result = entry(argc - 1, argv + 1);
  return result == 0 ? 0 : (result < 0 ? -result : 1);
}
