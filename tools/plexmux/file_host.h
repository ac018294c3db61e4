// The host side of a multiplex on files: inputs through the ring protocol, buffered output,
// messages on stderr, a progress line on a terminal.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "plexcore.h"
#include "regular_file.h"

namespace plexmux {

struct InputFile {
  std::string path;
  int fd = -1;
  // Bytes read ahead for small refills (a low ReadThreshold asks after nearly every packet); large
  // ones go straight into the ring.
  std::vector<uint8_t> ahead;
  size_t aheadPos = 0, aheadEnd = 0;
  std::optional<FileId> id;  // set once open
  bool ended = false;
};

struct OutputFile {
  std::string path;
  int packetSize = 188;
  int fd = -1;
  std::vector<uint8_t> pending;  // small writes gathered into large ones
  long long bytes = 0;           // taken from the library
  long long written = 0;         // in the file
  long long reserved = 0;        // disk space set aside ahead of the writes (regular files)
  bool reserve = false;          // keep setting space aside; off after the first refusal
  bool failed = false;
  // The stop signal's flag (HostState::stopSignal): a write cut short by it is not retried, so a
  // pipe or FIFO that nobody reads any more cannot hold the run.
  const volatile std::sig_atomic_t *stopSignal = nullptr;
  bool cutByStop = false;  // a write was given up at the stop signal
};

struct HostState {
  OutputFile output;
  bool showProgress = false;
  // Set from a signal handler: the multiplex stops at the library's next progress call, so the
  // output ends on a whole packet instead of wherever the signal cut a write.
  const volatile std::sig_atomic_t *stopSignal = nullptr;
  bool stopped = false;  // the multiplex was ended early by that signal
  int errors = 0;
  int warnings = 0;
};

// Inputs are regular files only: anything else fails as if it could not be opened. Large refills are
// read straight into the library's ring, small ones served from a read-ahead buffer.
bool openInput(InputFile &in);
bool openOutput(OutputFile &out);
void closeInput(InputFile &in);
// Flushes and closes. After a failed write the file is cut back to its last whole packet and the
// failure is reported on stderr; false then or when the close fails. Space set aside past the end
// of a regular output is given back first.
bool closeOutput(OutputFile &out);

// Registers the callbacks with the library; handles are the HostState and each InputFile.
void registerCallbacks();

}  // namespace plexmux
