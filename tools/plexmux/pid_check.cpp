/*
 * Checks the PIDs of a built configuration and throws a UsageError at the first one that breaks a
 * rule. PMT PIDs are recorded first, because a stream's claim is tested against those already
 * known. Transport data streams then claim theirs, followed by the streams of each program in list
 * order, so a clash is found at the later claimant. PCR PIDs are tested for range alone and claim
 * nothing, as they usually name a PID that a stream already has.
 */
#include "pid_check.h"

#include <cstdio>
#include <map>
#include <string>

namespace plexmux {
namespace {

constexpr int kFirstAssignablePid = 0x0010;
constexpr int kLastAssignablePid = 0x1FFE;

// "0x", four digits and the end mark take 7 of the 8 bytes; 0x21 prints as 0x0021.
std::string hex(int pid) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", pid);
  return text;
}

bool assignable(int pid) {
  return pid >= kFirstAssignablePid && pid <= kLastAssignablePid;
}

void requireAssignable(const char *what, int pid, const std::string &owner) {
  if (!assignable(pid))
    throw UsageError{std::string(what) + " = " + hex(pid) + ", illegal value (" + owner +
                     "; PIDs 0x0000 to 0x000F" + " are the PAT and reserved, 0x1FFF is the null packet)"};
}

class PidClaims {
 public:
  explicit PidClaims(bool psi) : psi_(psi) {}
  // emplace keeps the first entry, so programs may share a PMT PID and a clash names the first of
  // them.
  void addPmt(int pid, const std::string &program) { pmts_.emplace(pid, program); }
  // One PID carries one stream, and never a PMT's.
  void claim(int pid, const std::string &stream) {
    if (auto it = streams_.find(pid); it != streams_.end())
      throw UsageError{"PID " + hex(pid) + " is given to two streams: " + it->second + " and " + stream};
    // Counts only when PSI is generated; otherwise no PMT occupies the PID.
    if (auto it = pmts_.find(pid); psi_ && it != pmts_.end())
      throw UsageError{"PID " + hex(pid) + " is the PMT PID of " + it->second + " and also given to " +
                       stream};
    streams_.emplace(pid, stream);
  }

 private:
  bool psi_;
  std::map<int, std::string> pmts_;
  std::map<int, std::string> streams_;
};

// The PID shares its word with the stream's flags, which must be masked off before comparing.
int pidOf(uint32_t streamFlags) {
  return static_cast<int>(streamFlags & SF_PID_MASK);
}

std::string streamName(const char *kind, int index, int program) {
  return std::string(kind) + " stream " + std::to_string(index + 1) + " of program " +
         std::to_string(program);
}

void checkProgramStreams(const ProgramRecord &p, int program, PidClaims &claims) {
  // The array ends at the first null or at its full length, whichever comes first; a full one has
  // no null.
  for (int i = 0; i < PLEX_MAX_VIDEO_STREAMS && p.VideoStreams[i]; ++i) {
    std::string name = streamName("video", i, program);
    requireAssignable("Elementary stream PID", pidOf(p.VideoStreams[i]->StreamFlags), name);
    claims.claim(pidOf(p.VideoStreams[i]->StreamFlags), name);
  }
  for (int i = 0; i < PLEX_MAX_AUDIO_STREAMS && p.AudioStreams[i]; ++i) {
    std::string name = streamName("audio", i, program);
    requireAssignable("Elementary stream PID", pidOf(p.AudioStreams[i]->StreamFlags), name);
    claims.claim(pidOf(p.AudioStreams[i]->StreamFlags), name);
  }
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && p.ProgramDataStreams[i]; ++i) {
    const DataStreamRecord &d = *p.ProgramDataStreams[i];
    std::string name = streamName("data", i, program);
    int pid = pidOf(d.StreamFlags);
    // The packets keep their own PIDs, so a listed data stream cannot be given a PID of plexmux's choosing.
    if (d.StreamType != 0 && pid == 0)
      throw UsageError{name + " is listed in the PMT (StreamType " + std::to_string(d.StreamType) +
                       ") without a PID: give it the PID its packets carry (PID = ...)"};
    if (d.StreamType != 0) requireAssignable("Elementary stream PID", pid, name);
    // An unlisted data stream may leave its PID at 0 and then claims nothing. With a PID it is
    // held to uniqueness but not to the range.
    if (pid != 0) claims.claim(pid, name);
  }
}

}  // namespace

void checkPids(const BuiltConfig &built) {
  const MuxConfig &c = built.config;
  const bool psi = (c.PSIFlags & PSI_GENERATE_PSI) != 0;
  PidClaims claims(psi);
  int program = 1;
  // With PSI off the PMT PIDs are neither tested nor recorded.
  for (const ProgramRecord *p = c.Programs; p && psi; p = p->Next, ++program) {
    int pmt = static_cast<int>((p->PIDWord & PROG_PMT_PID_MASK) >> PROG_PMT_PID_SHIFT);
    requireAssignable("PMT PID", pmt, "program " + std::to_string(program));
    claims.addPmt(pmt, "program " + std::to_string(program));
  }
  // Transport data streams are listed nowhere; a PID given to one still names what its packets carry.
  for (int i = 0; i < PLEX_MAX_DATA_STREAMS && c.DataStreams[i]; ++i)
    if (int pid = pidOf(c.DataStreams[i]->StreamFlags); pid != 0)
      claims.claim(pid, "transport data stream " + std::to_string(i + 1));
  program = 1;
  for (const ProgramRecord *p = c.Programs; p; p = p->Next, ++program)
    checkProgramStreams(*p, program, claims);
  // Checked last: the PCR PID is most often a stream's own, already reported above when wrong.
  program = 1;
  for (const ProgramRecord *p = c.Programs; p; p = p->Next, ++program)
    requireAssignable("PCR PID", static_cast<int>(p->PIDWord & PROG_PCR_PID_MASK),
                      "program " + std::to_string(program));
}

}  // namespace plexmux
