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
// The first path of a program on PATH, so tests that need it can skip themselves without it.
bool haveTool(const std::string &name);

}  // namespace plextest
