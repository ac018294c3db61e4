// Fuzzer bytes as one audio stream of a one-program multiplex. The first four bytes choose the
// stream's options (frames per PES, alignment, random access, AC-3 buffer rule, skipped frames, read
// size, read threshold, terminated mode); the rest is the elementary stream. Whatever the input, the
// multiplex must end, and its output must be whole transport packets.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mux_host.h"
#include "plexcore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
  MuxConfig cfg{};
  ProgramRecord prog{};
  AudioStreamRecord audio{};
  plextest::MemoryInput input;
  input.bytes.assign(data + 4, data + size);
  static const size_t kChunks[4] = {0, 1000, 97, 5};
  input.maxChunk = kChunks[(b >> 4) & 3];

  cfg.PSIFlags = PSI_GENERATE_PSI;
  cfg.PSIPATrep = 10;
  cfg.PSIPMTrep = 10;
  cfg.Programs = &prog;
  cfg.ReadThreshold = (c >> 4) & 3;
  prog.ProgramNumber = 1;
  prog.PIDWord = 0x44u | (0x30u << PROG_PMT_PID_SHIFT);
  prog.PCRInterval = 20 + (c & 0x0F) * 5;
  prog.AudioStreams[0] = &audio;
  audio.StreamFlags = 0x44;
  if (a & 0x08) audio.StreamFlags |= SF_DATA_ALIGNMENT;
  if (a & 0x10) audio.StreamFlags |= SF_RANDOM_ACCESS;
  if (a & 0x20) audio.StreamFlags |= SF_AC3_BUFFER_RULE;
  audio.UnitsPerPES = 1 + (a & 0x07);
  audio.PESPerTimestamp = 1 + ((a >> 6) & 1);
  audio.SkipFrames = b & 0x03;
  audio.InputHandle = &input;
  if (d & 0x01) {
    cfg.Terminate = 1;
    cfg.Duration.Seconds = 1 + ((d >> 1) & 1);
    cfg.PrerollFrames = (d >> 2) & 3;
  }
  if (d & 0x10) audio.BufferSize = 500 + (d >> 5) * 900;

  plextest::MuxRun run;
  plextest::runMux(cfg, run);
  if (run.output.size() % 188 != 0) std::abort();
  for (size_t i = 0; i < run.output.size(); i += 188)
    if (run.output[i] != 0x47) std::abort();
  if (run.errors.size() > 1) std::abort();
  return 0;
}
