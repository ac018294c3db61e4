// How the packets of one elementary stream divide: the payload, the part of a PES header in it, and the
// elementary stream bytes after that. The stream starts at its first PES header with a time stamp;
// packets before that are left out.
#pragma once
#include <algorithm>
#include <cstdint>

#include "pes_header.h"
#include "ts_packet.h"

namespace tscheck {

struct PayloadPart {
  int at = 0;    // where the payload starts
  int size = 0;  // payload bytes
  bool pesStart = false;
  PesHeader pes;        // when pesStart
  bool first = false;   // the stream starts with this packet
  int header = 0;       // PES header bytes in this packet
  int es() const { return size - header; }
};

class PayloadSplit {
 public:
  // False while the stream has not started: the packet is left out.
  bool started() const { return started_; }
  bool next(const uint8_t *p, PayloadPart &part) {
    part = PayloadPart{};
    part.at = payloadOffset(p);
    part.size = kPacketBytes - part.at;
    part.pesStart = unitStart(p) && part.size > 0 &&
                    parsePesHeader(p + part.at, static_cast<size_t>(part.size), part.pes);
    if (!started_) {
      if (!part.pesStart || !part.pes.hasPts) return false;
      started_ = part.first = true;
    }
    if (part.pesStart) {
      part.header = std::min(part.pes.headerBytes, part.size);
      headerLeft_ = part.pes.headerBytes - part.header;
    } else if (headerLeft_ > 0) {
      part.header = std::min(headerLeft_, part.size);
      headerLeft_ -= part.header;
    }
    return true;
  }

 private:
  bool started_ = false;
  int headerLeft_ = 0;  // PES header bytes still to come in the next packet
};

}  // namespace tscheck
