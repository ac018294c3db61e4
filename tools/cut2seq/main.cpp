// Console front end of the library's cut2seq.
#include <cstdio>
#include <cstring>

#include "plexcore.h"

int main(int argc, char *argv[]) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "Usage: cut2seq <input video elementary stream> <output file>\n"
        "Copies the input from its first sequence header (00 00 01 B3) on; an input without one\n"
        "gives an empty output.\n"
        "Exit status: 0 on success; otherwise the magnitude of the library's negative result\n"
        "(2 usage, 3 input open, 4 output open, 5 write).\n");
    return 0;
  }
  const int result = cut2seq(argc - 1, argv + 1);
  return result == 0 ? 0 : (result < 0 ? -result : 1);
}
