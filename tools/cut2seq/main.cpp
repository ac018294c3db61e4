// Console front end of the library's cut2seq.
#include "file_tool_main.h"

namespace {
// The option lines are missing here because runFileTool prints them after this text.
const char *const kUsage =
    "Usage: cut2seq <input video elementary stream> <output file>\n"
    "Copies the input from its first sequence header (00 00 01 B3) on; an input without one\n"
    "gives an empty output.\n"
    "Exit status: 0 on success; otherwise the magnitude of the library's negative result\n"
    "(2 usage, 3 input open or read, 4 output open, 5 write).\n";
}  // namespace

// The library entry receives the arguments without the program name; a result of -4 becomes exit
// status 4.
int main(int argc, char *argv[]) {
  return runFileTool(argc, argv, "cut2seq", kUsage, cut2seq);
}
