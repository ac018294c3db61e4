// Turns a plan into the library's records, with plexmux's defaults.
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "descriptor_store.h"
#include "file_host.h"
#include "mux_plan.h"

namespace plexmux {

struct BuiltConfig {
  MuxConfig config{};
  std::deque<ProgramRecord> programs;
  std::deque<VideoStreamRecord> videos;
  std::deque<AudioStreamRecord> audios;
  std::deque<DataStreamRecord> datas;
  std::deque<InputFile> inputs;
  DescriptorStore descriptors;
};

// Fills the records; throws UsageError for bad settings, too many streams or illegal PIDs.
void buildConfig(const MuxPlan &plan, BuiltConfig &out);

}  // namespace plexmux
