// The T-STD sizes and rates of a video stream from its sequence header (ISO/IEC 13818-1 2.4.2.4,
// with Rmax and VBVmax of ISO/IEC 13818-2 tables 8-13 and 8-14).
#pragma once
#include <cstdint>
#include <string>

#include "es_scanners.h"

namespace tscheck {

struct VideoBufferSizes {
  double rx = 0;             // TB_n output, bit/s
  double rbx = 0;            // MB_n to EB_n by the leak method, bit/s
  int64_t mbs = 0, ebs = 0;  // bytes
  std::string profileLevel;  // "MP@ML", or "" when the stream does not name a known one
};

VideoBufferSizes videoBufferSizes(const VideoSequence &seq);

}  // namespace tscheck
