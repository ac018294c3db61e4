// The state of one Generate Transport run, reset at its start.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "generate/mux_records.h"

namespace plexwright {

struct GenerateRun {
  bool cancelled = false;  // set by the Targa steps and the progress callback
  bool failed = false;     // a step failed: the run stops before multiplexing
  int32_t warningCount = 0;
  float runDuration = 0.0f;   // seconds of the last video or Targa Element met
  double progressRate = 0.0;  // bits per second for the progress percent
  float runFrameRate = 0.0f;
  std::string outputPath;
  std::string missingFrame;  // the Targa frame not found that ended the run, if one did
  std::string failure;       // what made the first step fail, for the log's closing entry
  std::vector<std::string> removedPartialVideos;  // encoded files of unfinished Targa steps, removed
  std::time_t startTime = 0;
  MuxRecords records;

  // How a multiplex ended early. A warning clears `cancelled`, so the stop asked for by the
  // progress callback is kept apart: a stopped stream is never reported as whole.
  bool muxStopRequested = false;
  bool muxError = false;

  int failures = 0;

  void fail(const std::string &text) {
    if (failure.empty()) failure = text;
    failed = true;
    ++failures;
  }
};

}  // namespace plexwright
