// The progress dialog as plain lines, for a log or a pipe: every new step is a line, while a status
// that only counts on ("Encoding 7 of 90 frames...", "Multiplexed 5000 packets.") or comes back in the
// same phase (the multiplexer's "Multiplexing..." before each count) gives at most one line per 5
// points of the bar or per 10 seconds. A two-hour clip thus writes a few hundred lines instead of one
// or two per frame or per 5000 packets.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace plexwright {

class ProgressLines {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kBarStep = 5;
  static constexpr std::chrono::seconds kTimeStep{10};

  explicit ProgressLines(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // A new dialog: the next status is a step.
  void reset();
  // The line to print for a new status text; a status seen before in this phase is held back.
  std::optional<std::string> status(const std::string &text);
  // The line to print now that the bar stands at `position` (set again or not), or nothing: the status
  // held back once the bar has moved 5 points or 10 s have passed since the last line. A bar that goes
  // back starts a new phase: the status held back is printed, and every status is new again.
  std::optional<std::string> bar(int position);

 private:
  std::optional<std::string> dueLine();
  void printed();

  Clock clock_;
  std::set<std::string> phaseShapes_;  // statuses of this phase, their numbers masked
  std::optional<std::string> pending_;
  int position_ = 0;
  int printedPosition_ = 0;
  std::chrono::steady_clock::time_point printedAt_{};
};

}  // namespace plexwright
