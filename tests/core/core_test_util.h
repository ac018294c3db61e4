// Small helpers for the multiplexer's core tests: configurations, packets of a given PID, sections.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "mux_host.h"
#include "plexcore.h"

namespace coretest {

struct Packet {
  const uint8_t *p;
  int pid() const { return (p[1] & 0x1F) << 8 | p[2]; }
  bool start() const { return p[1] & 0x40; }
  int cc() const { return p[3] & 0x0F; }
  bool hasAf() const { return p[3] & 0x20; }
  bool hasPayload() const { return p[3] & 0x10; }
  int payloadOffset() const { return hasAf() ? 5 + p[4] : 4; }
};

inline std::vector<Packet> packetsOf(const plextest::MuxRun &run, int size = 188) {
  std::vector<Packet> out;
  for (size_t i = 0; i + size <= run.output.size(); i += size) out.push_back({run.output.data() + i});
  return out;
}

// `count` transport packets on `pid` with counters from `cc`, payload bytes = packet index.
inline std::vector<uint8_t> makeTsPackets(int pid, int count, int cc = 0, int ccStep = 1) {
  std::vector<uint8_t> out(static_cast<size_t>(count) * 188, 0);
  for (int i = 0; i < count; ++i) {
    uint8_t *p = out.data() + static_cast<size_t>(i) * 188;
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>(pid >> 8);
    p[2] = static_cast<uint8_t>(pid & 0xFF);
    p[3] = static_cast<uint8_t>(0x10 | ((cc + i * ccStep) & 0x0F));
    std::memset(p + 4, i & 0xFF, 184);
  }
  return out;
}

// A cleared configuration with one program; PSI on at 10 repetitions per second.
struct OneProgram {
  MuxConfig cfg{};
  ProgramRecord prog{};
  OneProgram(int pmtPid = 0x30, int pcrPid = 0x21) {
    plextest::setUpOneProgram(cfg, prog, pcrPid, pmtPid, 90);
    cfg.TransportStreamId = 1;
  }
  // A second program, number 2 with its PCR on 0x22, whose PMT shares the first one's PID.
  ProgramRecord second{};
  void addProgramSharingThePmtPid() {
    second.ProgramNumber = 2;
    second.PIDWord = 0x22 | (prog.PIDWord & PROG_PMT_PID_MASK);
    second.PCRInterval = 90;
    prog.Next = &second;
  }
};

// A transport with one data stream of `count` packets at `rate` in a transport of `transportRate`.
struct DataMux {
  OneProgram c;
  std::vector<uint8_t> bytes;
  plextest::MemoryInput in;
  DataStreamRecord data{};
  DataMux(int count, double rate, double transportRate, bool psi = true) : bytes(makeTsPackets(0x40, count)) {
    in.bytes = bytes;
    data.StreamFlags = 0x40;
    data.StreamType = 0x06;
    data.Rate = rate;
    data.InputHandle = &in;
    c.prog.ProgramDataStreams[0] = &data;
    c.cfg.TransportRate = transportRate;
    if (!psi) c.cfg.PSIFlags = 0;
  }
};

}  // namespace coretest
