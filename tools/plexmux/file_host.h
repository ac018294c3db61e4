// The host side of a multiplex on files: inputs through the ring protocol, buffered output,
// messages on stderr, a progress line on a terminal.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plexcore.h"

namespace plexmux {

struct InputFile {
  std::string path;
  FILE *file = nullptr;
  bool ended = false;
};

struct OutputFile {
  std::string path;
  int fd = -1;
  std::vector<uint8_t> pending;  // small writes gathered into large ones
  long long bytes = 0;
  long long packets = 0;
  bool failed = false;
};

struct HostState {
  OutputFile output;
  bool showProgress = false;
  int errors = 0;
  int warnings = 0;
};

bool openInput(InputFile &in);
bool openOutput(OutputFile &out);
void closeInput(InputFile &in);
bool closeOutput(OutputFile &out);

// Registers the callbacks with the library; handles are the HostState and each InputFile.
void registerCallbacks();

}  // namespace plexmux
