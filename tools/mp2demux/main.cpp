// Console front end of the library's mp2demux.
#include "file_tool_main.h"

namespace {
// These codes repeat the library's results with the sign dropped, so a change to those results
// must be made here too.
const char *const kUsage =
    "Usage: mp2demux <input file> <output file> <ID>\n"
    "Copies the payload of one stream of a transport stream (ID = PID 0..8191), or of an\n"
    "MPEG-2 program stream or MPEG-1 system stream (ID = stream_id, e.g. 0xE0), into a file.\n"
    "The ID is decimal, hexadecimal with a 0x prefix, or octal with a leading 0.\n"
    "Exit status: 0 on success (also when nothing was found for the ID); otherwise the\n"
    "magnitude of the library's negative result (2 usage, 3 unreadable ID or a stream_id\n"
    "outside 0..255, 4/5 open or read, 7/12/13 input too short,\n"
    "8 PID out of range, 9 lost sync, 10/18 bad header, 11/19 write, 14 no stream,\n"
    "15/16/17 pack header kind).\n";
}  // namespace

// Help and version are answered only when they are the sole argument. Otherwise the library gets
// all three operands as text, the ID included.
int main(int argc, char *argv[]) {
  return runFileTool(argc, argv, "mp2demux", kUsage, mp2demux);
}
