// The reader for the multiplexer's tests: a stream read this way must also pass streamProblems (every
// PAT and PMT CRC good, every PID's PCRs on their line), or the test fails there.
#pragma once
#include <gtest/gtest.h>

#include "ts_reader.h"

namespace tsread {

inline TsFile readCheckedStream(const std::vector<uint8_t> &bytes, int packetSize = 188) {
  TsFile ts = readTransportStream(bytes, packetSize);
  EXPECT_EQ(streamProblems(ts), "");
  return ts;
}

}  // namespace tsread
