/*
 * Fills the records the multiplexer works from and owns the files behind them. initMuxRecords
 * comes first, since it clears the counts and the sink; openOutput and the two add functions then
 * fill in the rest. The configuration points at the program and the sink, and the program at the
 * stream records, all inside the same MuxRecords.
 */
#include "generate/mux_records.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace plexwright {
namespace {

InputSource &openInput(MuxRecords &records, const std::string &path) {
  InputSource &source = records.inputs.emplace_back();
  source.path = path;
  source.file = openRegularFile(path);
  return source;
}

uint32_t pidBits(uint16_t pid) {
  return pid & SF_PID_MASK;
}

}  // namespace

void initMuxRecords(MuxRecords &records) {
  // The files are closed before the inputs and the sink are reset, as the reset drops the only
  // pointers to them.
  closeMuxFiles(records);
  records.config = MuxConfig{};
  records.program = ProgramRecord{};
  records.video.fill(VideoStreamRecord{});
  records.audio.fill(AudioStreamRecord{});
  records.videoCount = 0;
  records.audioCount = 0;
  records.inputs.clear();
  records.sink = OutputSink{};

  MuxConfig &config = records.config;
  config.WriteHandle = &records.sink;
  config.PSIFlags = PSI_GENERATE_PSI;  // PAT version 0
  config.TransportRate = 0.0;
  config.PSIPATrep = 10.0;
  config.PSIPMTrep = 10.0;
  config.TransportStreamId = 1;
  config.Programs = &records.program;

  ProgramRecord &program = records.program;
  // One word holds both PIDs: 33 for the PCR under its mask, and 48 for the PMT moved up by its
  // shift.
  program.PIDWord = (kProgramPcrPid & PROG_PCR_PID_MASK) | (kProgramPmtPid << PROG_PMT_PID_SHIFT);
  program.ProgramNumber = 1;
  program.PCRInterval = kProgramPcrInterval;
}

bool openOutput(OutputSink &sink, const std::string &path) {
  sink.file = openForWriting(path);
  sink.path = path;
  sink.packets = 0;
  sink.writeFailed = false;
  sink.id = fileIdOf(sink.file);
  return sink.file != nullptr;
}

bool addVideoRecord(MuxRecords &records, const ElementRecord &element, const std::string &inputPath,
                    bool startFromBuffer) {
  // The count is the index of the next free slot, both here and in the program's pointer table,
  // and nothing here checks it against the array's size.
  VideoStreamRecord &record = records.video[static_cast<size_t>(records.videoCount)];
  record = VideoStreamRecord{};
  record.StreamFlags = pidBits(element.pid) | SF_CHECK_VBV_DELAY;
  record.UnitsPerPES = 1;
  record.PESPerTimestamp = 1;
  record.StreamType = 2;
  record.StreamId = 0xE0;
  record.Rate = 0.0;
  record.InBufSiz = 0;
  record.StartFromBuffer = startFromBuffer ? 1 : 0;
  InputSource &source = openInput(records, inputPath);
  record.InputHandle = &source;
  records.program.VideoStreams[records.videoCount] = &record;
  ++records.videoCount;
  return source.file != nullptr;
}

bool addAudioRecord(MuxRecords &records, const ElementRecord &element) {
  AudioStreamRecord &record = records.audio[static_cast<size_t>(records.audioCount)];
  record = AudioStreamRecord{};
  record.StreamFlags = pidBits(element.pid) | SF_AC3_BUFFER_RULE;
  record.UnitsPerPES = 5;
  record.PESPerTimestamp = 1;
  record.StreamType = 0;
  record.StreamId = 0;
  record.Rate = 0.0;
  record.BufferSize = 0;
  InputSource &source = openInput(records, element.filePath);
  record.InputHandle = &source;
  records.program.AudioStreams[records.audioCount] = &record;
  ++records.audioCount;
  return source.file != nullptr;
}

MuxRecords::~MuxRecords() {
  closeMuxFiles(*this);
}

// With no file open this succeeds, so it may be called again. The pointer is cleared even on
// failure, because fclose ends the stream either way.
bool closeOutput(OutputSink &sink) {
  if (!sink.file) return true;
  bool closed = std::fclose(sink.file) == 0;
  sink.file = nullptr;
  if (!closed) sink.writeFailed = true;
  return closed;
}

// The identity must be present first: two absent ones would compare equal and pass for a match.
bool outputStillThere(const OutputSink &sink) {
  return sink.id && fileIdOf(sink.path) == sink.id;
}

bool removeEmptyOutput(OutputSink &sink) {
  // Closing first pushes buffered bytes into the file, so the size read below counts them.
  closeOutput(sink);
  struct stat status {};
  if (!outputStillThere(sink) || ::stat(sink.path.c_str(), &status) != 0 || status.st_size != 0 ||
      !S_ISREG(status.st_mode))
    return false;
  return ::unlink(sink.path.c_str()) == 0;
}

void closeMuxFiles(MuxRecords &records) {
  closeOutput(records.sink);
  for (InputSource &source : records.inputs) {
    if (source.file) std::fclose(source.file);
    // Cleared so that a later call, such as the destructor's, does not close the file twice.
    source.file = nullptr;
  }
}

}  // namespace plexwright
