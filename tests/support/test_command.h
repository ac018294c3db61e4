// Running outside programs from tests (our console tools, ffprobe, ffmpeg) and capturing what they print.
#pragma once
#include <string>

namespace plextest {

struct CommandResult {
  int status = -1;  // exit status; -1 when the command could not run or did not exit normally
  std::string output;
};

// Runs a shell command and captures its standard output (add " 2>&1" to capture errors too).
CommandResult runCommand(const std::string &command);
// Whether a program is on PATH, so tests that need it can skip themselves without it locally;
// with CI set in the environment a missing program ends the test program with a failure instead.
bool haveTool(const std::string &name);

}  // namespace plextest
