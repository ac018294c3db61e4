// The PID rules a configuration must keep before the library sees it.
#pragma once
#include "build_config.h"

namespace plexmux {

// Throws UsageError for a PMT, PCR or stream PID outside 0x0010..0x1FFE (0x0000 is the PAT, up to
// 0x000F reserved, 0x1FFF the null packet), two streams on one PID, a stream on a PMT PID, or a data
// stream listed in a PMT without its PID. PMTs may share a PID, and a PCR may ride on any PID.
void checkPids(const BuiltConfig &built);

}  // namespace plexmux
