/*
 * Supplies the fixed names that go with the results and works out the overall verdict.
 */
#include "results.h"

namespace tscheck {

const IndicatorInfo &indicatorInfo(IndicatorId id) {
  // Indexed by the enum value, so the entries must stay in the order of IndicatorId; the number is
  // the priority.
  static const IndicatorInfo kInfo[kIndicatorCount] = {
      {"TS_sync_loss", 1},         {"Sync_byte_error", 1},
      {"PAT_error_2", 1},          {"Continuity_count_error", 1},
      {"PMT_error_2", 1},          {"PID_error", 1},
      {"Transport_error", 2},      {"CRC_error", 2},
      {"PCR_repetition_error", 2}, {"PCR_discontinuity_indicator_error", 2},
      {"PCR_accuracy_error", 2},   {"PTS_error", 2},
  };
  return kInfo[static_cast<int>(id)];
}

const char *bufferName(BufferKind kind) {
  switch (kind) {
    case BufferKind::Transport:
      return "TB";
    case BufferKind::Multiplex:
      return "MB";
    case BufferKind::Elementary:
      return "EB";
    case BufferKind::Main:
      return "B";
    case BufferKind::SystemTransport:
      return "TBsys";
    case BufferKind::System:
      return "Bsys";
  }
  // Reached only by a value outside the enum.
  return "?";
}

// A single indicator event, overflow or underflow fails the whole check.
bool Results::passed() const {
  for (const IndicatorResult &r : indicators)
    if (r.count > 0) return false;
  for (const BufferResult &b : buffers)
    if (!b.passed()) return false;
  return true;
}

}  // namespace tscheck
