// The program's side of the multiplexer library: the five callbacks through which it writes the
// output, reads the inputs, reports progress, errors and warnings, and learns of Pause and Cancel.
#pragma once

#include <cstdint>
#include <string>

#include "generate/generate_run.h"
#include "generate/progress_dialog.h"
#include "generate/run_log.h"
#include "platform/ui.h"

namespace plexwright {

inline constexpr const char *kMultiplexing = "Multiplexing...";
inline constexpr const char *kCancelling = "Cancelling...";
inline constexpr const char *kWriteFailed = "Error writing to output file\n";
inline constexpr const char *kMuxErrorBox = "A Mux Error has occurred.  The Plexwright must close.";

// What the callbacks reach. The library keeps one callback set per process and one multiplex runs
// at a time, so the run being multiplexed is held while a HostedRun exists.
struct MuxHost {
  Ui &ui;
  GenerateRun &run;
  ProgressDialog &dialog;
  RunLog &log;
};

class HostedRun {
 public:
  explicit HostedRun(MuxHost &host);
  ~HostedRun();
  HostedRun(const HostedRun &) = delete;
  HostedRun &operator=(const HostedRun &) = delete;
};

// Registers the five callbacks with initsdk.
void registerHostCallbacks();

// The bar's position for packets written: their share of the expected size in percent, at most 95;
// 0 when the expected size is not known.
int multiplexPercent(int64_t packets, double durationSeconds, double rateBitsPerSecond);

// The host side of the input ring: appends what the file has to the unconsumed bytes.
void fillInputRing(std::FILE *file, InputRing &ring);

}  // namespace plexwright
