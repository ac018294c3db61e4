// What a run hands the multiplexer: the output, the inputs, and the configuration with its one
// program and its stream records, all at addresses that stay put until the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "plexcore.h"
#include "project/project_tree.h"

namespace plexwright {

// The output stream file and how many packets went into it.
struct OutputSink {
  std::FILE *file = nullptr;
  std::string path;
  int64_t packets = 0;  // 64 bits: outputs past 2^31 bytes count right
  bool writeFailed = false;
  std::optional<FileId> id;  // the file opened, to tell whether the path still leads to it
};

// One input file of the multiplex.
struct InputSource {
  std::FILE *file = nullptr;
  std::string path;
};

inline constexpr uint32_t kProgramPcrPid = 33;
inline constexpr uint32_t kProgramPmtPid = 48;
inline constexpr int32_t kProgramPcrInterval = 90;

struct MuxRecords {
  MuxRecords() = default;
  MuxRecords(const MuxRecords &) = delete;
  MuxRecords &operator=(const MuxRecords &) = delete;
  ~MuxRecords();  // closes whatever is still open

  MuxConfig config{};
  ProgramRecord program{};
  std::array<VideoStreamRecord, PLEX_MAX_VIDEO_STREAMS> video{};
  std::array<AudioStreamRecord, PLEX_MAX_AUDIO_STREAMS> audio{};
  int videoCount = 0;
  int audioCount = 0;
  std::deque<InputSource> inputs;  // a deque keeps every source where the records point
  OutputSink sink;
};

// Zeroes everything and fills the configuration and the program record with the run's fixed values;
// the sink becomes the write handle.
void initMuxRecords(MuxRecords &records);

// Opens the output for writing (created or emptied); false when it cannot be opened.
bool openOutput(OutputSink &sink, const std::string &path);

// Appends the stream record of a video elementary stream (also an encoded Targa Element, which starts
// from its buffer) or an audio one and opens its input. The record stays even when the open fails;
// false then. The caller has made sure the program has room.
bool addVideoRecord(MuxRecords &records, const ElementRecord &element, const std::string &inputPath,
                    bool startFromBuffer);
bool addAudioRecord(MuxRecords &records, const ElementRecord &element);

// Closes the output; false when what was still buffered could not be written.
bool closeOutput(OutputSink &sink);

// Whether the output's path still leads to the file the run wrote: its folder may have been
// removed or renamed meanwhile.
bool outputStillThere(const OutputSink &sink);

// Removes the output when the run wrote nothing into it and the path still leads to the file it
// opened; true when it was removed.
bool removeEmptyOutput(OutputSink &sink);

// Closes every file the records opened: the output and each input.
void closeMuxFiles(MuxRecords &records);

}  // namespace plexwright
