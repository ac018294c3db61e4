// The record fields plexmux can set, by the names the records use.
#pragma once
#include <string>

#include "mux_plan.h"
#include "plexcore.h"

namespace plexmux {

// Owns the descriptor bytes and lists the records point to.
struct DescriptorStore;

// The largest output block: 16 MiB at the largest packet size.
constexpr int kMaxOutBufPackets = 32768;

// The value parsers behind the settings; each throws UsageError naming the setting.
// An integer: decimal, 0x hex, 0 octal, or yes/no, on/off, true/false.
long long parseIntegerValue(const Setting &s);
// A finite, non-negative number.
double parseNumberValue(const Setting &s);

// Applies one setting to a record; throws UsageError for an unknown key or a bad value.
void applyTransportSetting(MuxConfig &cfg, const Setting &s);
void applyProgramSetting(ProgramRecord &p, const Setting &s, DescriptorStore &store);
void applyVideoSetting(VideoStreamRecord &v, const Setting &s, DescriptorStore &store);
void applyAudioSetting(AudioStreamRecord &a, const Setting &s, DescriptorStore &store);
void applyDataSetting(DataStreamRecord &d, const Setting &s, DescriptorStore &store);

// The help text listing every field of every record.
std::string fieldHelp();

}  // namespace plexmux
