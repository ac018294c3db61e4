// An in-memory host for tests: inputs are byte vectors, output and every message are collected.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plexcore.h"

namespace plextest {

struct Message {
  int code;
  std::string header;
  std::string text;
};

// One input stream's bytes; pass its address as the record's InputHandle.
struct MemoryInput {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t maxChunk = 0;  // 0 = fill as much as the ring takes; else at most this many per call
  int readCalls = 0;
};

struct MuxRun {
  std::vector<uint8_t> output;
  std::vector<int32_t> writeKinds;  // kind of every write call
  std::vector<int32_t> writeSizes;
  std::vector<void *> writeHandles;
  std::vector<Message> errors;
  std::vector<Message> warnings;
  int progressCalls = 0;
  std::vector<int32_t> progressPackets;  // the packet count of every progress call
  int32_t stopAtProgressCall = -1;  // progress call index (from 0) answered with "stop"
  bool initReturnedNull = false;
  double result = 0;
  int muxCalls = 0;
  MuxContext *context = nullptr;  // the pointer mux_init returned (for handle checks only)
  // Writes through the checked write callback; the write call of this index (from 0) fails and
  // nothing of it is kept, the way a full disk refuses a write (-1: none fails).
  bool checkedWrite = false;
  int failAtWrite = -1;
  int writesAfterFailure = 0;

  bool hasWarning(int code) const;
  int countWarnings(int code) const;
};

std::vector<uint8_t> readFile(const std::string &path);
std::string fixture(const std::string &name);  // full path of tests/fixtures/<name>

// The host side of the ring protocol; handle is a MemoryInput.
void memoryRead(void *handle, InputRing *ring);

// PAT and PMT at 10 per second and one program, number 1, with its PMT on pmtPid and its PCR on pcrPid
// every pcrIntervalMs; the records are otherwise left as they are.
void setUpOneProgram(MuxConfig &cfg, ProgramRecord &prog, int pcrPid, int pmtPid, int pcrIntervalMs = 40);

// Registers the test callbacks; sets the config's four handles to &run (WriteHandle too unless
// keepWriteHandle); runs mux_init and mux until it returns non-zero.
void runMux(MuxConfig &config, MuxRun &run, bool keepWriteHandle = false);

// Reads a file of the memory host's ring protocol into a vector of packets of `packetSize`.
inline size_t packetCount(const MuxRun &run, int packetSize = 188) { return run.output.size() / packetSize; }

}  // namespace plextest
