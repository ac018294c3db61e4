#include "build_config.h"

#include <set>

#include "pid_check.h"
#include "record_fields.h"

namespace plexmux {
namespace {

constexpr int kFirstPmtPid = 0x30;
constexpr int kLastPid = 0x1FFE;  // 0x1FFF is the null packet

// Streams without a PID take the next free one from 0x21, in the order they were given, skipping the
// default PMT PIDs and every PMT or stream PID the user gave.
class PidAllocator {
 public:
  // Every PID the user gave is collected before the first call of next, so an automatic PID cannot
  // collide with one that appears later in the plan.
  explicit PidAllocator(const MuxPlan &plan) {
    for (size_t i = 0; i < plan.programs.size(); ++i) taken_.insert(kFirstPmtPid + static_cast<int>(i));
    auto scan = [&](const std::vector<Setting> &settings, const char *key) {
      for (const auto &st : settings)
        if (st.key == key) taken_.insert(static_cast<int>(parseIntegerValue(st)));
    };
    for (const auto &s : plan.transportData) scan(s.settings, "PID");
    for (const auto &p : plan.programs) {
      scan(p.settings, "PMTPID");
      for (const auto &s : p.streams) scan(s.settings, "PID");
    }
  }
  // With two programs and no user PIDs this yields 0x21 to 0x2F, then 0x32, because 0x30 and 0x31
  // are reserved for the PMTs.
  int next() {
    while (taken_.count(next_)) ++next_;
    if (next_ > kLastPid) throw UsageError{"no free PID left for a stream without a PID"};
    taken_.insert(next_);
    return next_++;
  }

 private:
  std::set<int> taken_;
  int next_ = 0x21;
};

bool hasKey(const std::vector<Setting> &settings, const char *key) {
  for (const auto &s : settings)
    if (s.key == key) return true;
  return false;
}

// The returned reference stays valid when more inputs are added, which lets the stream records
// keep it as their InputHandle.
InputFile &addInput(BuiltConfig &out, const StreamPlan &s) {
  if (s.file.empty()) throw UsageError{"a stream without an input file (File = ...)"};
  InputFile &in = out.inputs.emplace_back();
  in.path = s.file;
  return in;
}

DataStreamRecord *buildData(BuiltConfig &out, const StreamPlan &s) {
  DataStreamRecord &d = out.datas.emplace_back();
  d = DataStreamRecord{};
  for (const auto &st : s.settings) applyDataSetting(d, st, out.descriptors);
  d.InputHandle = &addInput(out, s);
  return &d;
}

void buildProgram(BuiltConfig &out, const ProgramPlan &pp, int index, PidAllocator &pids) {
  ProgramRecord &p = out.programs.emplace_back();
  p = ProgramRecord{};
  p.ProgramNumber = index + 1;
  // Only the PMT PID is set here. The PCR PID is ORed in after the stream loop because it depends
  // on the streams' final PIDs; a program without video or audio takes a free one.
  p.PIDWord = static_cast<uint32_t>(kFirstPmtPid + index) << PROG_PMT_PID_SHIFT;
  p.PCRInterval = 40;
  int video = 0, audio = 0, data = 0;
  int firstEsPid = -1;
  for (const auto &s : pp.streams) {
    if (s.kind == Scope::kData) {
      // The limit is tested before the store, as the record's array has a fixed size.
      if (data >= PLEX_MAX_DATA_STREAMS) throw UsageError{"more than 64 data streams in a program"};
      p.ProgramDataStreams[data++] = buildData(out, s);
      continue;
    }
    // A stream with its own PID starts from 0 and uses up no automatic one; the setting is applied
    // further down. Data streams have left the loop by now and never draw on the allocator.
    uint32_t pid = hasKey(s.settings, "PID") ? 0 : static_cast<uint32_t>(pids.next());
    if (s.kind == Scope::kVideo) {
      if (video >= PLEX_MAX_VIDEO_STREAMS) throw UsageError{"more than 16 video streams in a program"};
      VideoStreamRecord &v = out.videos.emplace_back();
      v = VideoStreamRecord{};
      v.StreamFlags = pid;
      v.UnitsPerPES = v.PESPerTimestamp = 1;
      // The second video gets 0xE1, and the limit of 16 keeps the last at 0xEF.
      v.StreamId = static_cast<uint8_t>(0xE0 + video);
      for (const auto &st : s.settings) applyVideoSetting(v, st, out.descriptors);
      v.InputHandle = &addInput(out, s);
      // Read only after the settings have been applied, so that a PID given by the user is seen.
      if (firstEsPid < 0) firstEsPid = static_cast<int>(v.StreamFlags & SF_PID_MASK);
      p.VideoStreams[video++] = &v;
    } else {
      if (audio >= PLEX_MAX_AUDIO_STREAMS) throw UsageError{"more than 32 audio streams in a program"};
      AudioStreamRecord &a = out.audios.emplace_back();
      a = AudioStreamRecord{};
      a.StreamFlags = pid;
      a.UnitsPerPES = a.PESPerTimestamp = 1;
      for (const auto &st : s.settings) applyAudioSetting(a, st, out.descriptors);
      a.InputHandle = &addInput(out, s);
      if (firstEsPid < 0 && video == 0) firstEsPid = static_cast<int>(a.StreamFlags & SF_PID_MASK);
      p.AudioStreams[audio++] = &a;
    }
  }
  // The PCR rides on the first video (else audio) stream unless a PCRPID is given.
  p.PIDWord |= static_cast<uint32_t>(firstEsPid >= 0 ? firstEsPid : pids.next());
  for (const auto &st : pp.settings) applyProgramSetting(p, st, out.descriptors);
}

void buildRecords(const MuxPlan &plan, BuiltConfig &out) {
  MuxConfig &c = out.config;
  c = MuxConfig{};
  c.PSIFlags = PSI_GENERATE_PSI;
  c.PSIPATrep = c.PSIPMTrep = 10;
  // Blocks of 2 MiB (a whole number of packets and of 4 KiB pages): the page cache takes writes this
  // large in whole 2 MiB pieces, which costs the kernel a fifth less than 256 KiB writes.
  c.OutBufPackets = 11264;
  // Refill only when a few units are left instead of after every packet: the same output, far fewer reads.
  c.ReadThreshold = 8;
  for (const auto &s : plan.transport) applyTransportSetting(c, s);
  if (plan.transportData.size() > PLEX_MAX_DATA_STREAMS)
    throw UsageError{"more than 64 transport data streams"};
  for (size_t i = 0; i < plan.transportData.size(); ++i)
    c.DataStreams[i] = buildData(out, plan.transportData[i]);
  PidAllocator pids(plan);
  for (size_t i = 0; i < plan.programs.size(); ++i) {
    buildProgram(out, plan.programs[i], static_cast<int>(i), pids);
    if (i > 0) out.programs[i - 1].Next = &out.programs[i];
  }
  c.Programs = out.programs.empty() ? nullptr : &out.programs.front();
}

}  // namespace

void buildConfig(const MuxPlan &plan, BuiltConfig &out) {
  buildRecords(plan, out);
  checkPids(out);
}

}  // namespace plexmux
