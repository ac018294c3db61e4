// Console front end of the library's mp2dur.
#include "file_tool_main.h"

namespace {
// The status numbers are the library's negative results without their sign, so both must change
// together.
const char *const kUsage =
    "Usage: mp2dur <elementary stream file>\n"
    "Prints the duration of an MPEG video, MPEG audio or AC-3 elementary stream.\n"
    "Exit status: 0 on success; otherwise the magnitude of the library's negative result\n"
    "(2 usage, 3 open or read, 4 unknown type or a transport stream, 5 audio frame size changed,\n"
    "6 lost sync).\n";
}  // namespace

// The file name reaches the library as its first argument, since runFileTool skips argv[0].
int main(int argc, char *argv[]) {
  return runFileTool(argc, argv, "mp2dur", kUsage, mp2dur);
}
