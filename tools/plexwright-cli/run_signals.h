// How plexwright-cli answers SIGINT, SIGTERM and SIGHUP (Ctrl-C, GNU parallel, Slurm, `timeout`, a
// closed terminal). The first is Cancel: the run stops where it can stop cleanly and reports the
// partial output. During a step that cannot stop half-way (an extraction) and on a second signal
// the program ends at once instead, removing that step's partial file and the private folder. The
// same signal again within a quarter of a second (`timeout` sends it twice) is the same request.
// SIGXFSZ is ignored, so a file-size limit is a write error the run reports.
#pragma once

#include <string>

namespace plexwright {

void installRunSignals();

// True once for each signal received since the last call.
bool takeCancelSignal();
// The first signal received, 0 when none; the exit status it asks for is 128 + it.
int stopSignal();

// The private folder and its one file, removed when the program ends at once.
void setPrivateFolder(const std::string &folder, const std::string &file);

// While one exists, a signal ends the program at once and removes partialFile.
class UncancellableStep {
 public:
  explicit UncancellableStep(const std::string &partialFile);
  ~UncancellableStep();
  UncancellableStep(const UncancellableStep &) = delete;
  UncancellableStep &operator=(const UncancellableStep &) = delete;
};

}  // namespace plexwright
