// Console front end of the library's mp2dur.
#include <cstdio>
#include <cstring>

#include "plexcore.h"

int main(int argc, char *argv[]) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "Usage: mp2dur <elementary stream file>\n"
        "Prints the duration of an MPEG video, MPEG audio or AC-3 elementary stream.\n"
        "Exit status: 0 on success; otherwise the magnitude of the library's negative result\n"
        "(2 usage, 3 open, 4 unknown type or a transport stream, 5 audio frame size changed,\n"
        "6 lost sync).\n");
    return 0;
  }
  const int result = mp2dur(argc - 1, argv + 1);
  return result == 0 ? 0 : (result < 0 ? -result : 1);
}
