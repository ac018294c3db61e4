// Multiplexes the fuzzer's bytes as one video stream. The first byte picks the stream options, the
// rest is the elementary stream. Every run must end (fatal or not) without a sanitizer report.
#include <cstdint>
#include <cstring>

#include "plexcore.h"

namespace {

// Read cursor over the fuzzer's bytes. position stays at or below size, which the unsigned
// subtraction in copyIn relies on.
struct Input {
  const uint8_t *data;
  size_t size;
  size_t position;
};

int32_t onProgress(void *, int32_t) {
  return 0;
}
void onWrite(void *, const uint8_t *, int32_t, int32_t) {}
void onError(void *, int32_t, const char *, const char *, const char *) {}
void onWarning(void *, int32_t, const char *, const char *, int32_t) {}

size_t copyIn(Input &in, uint8_t *to, size_t room) {
  size_t n = in.size - in.position;
  if (n > room) n = room;
  // Once the input is used up n is 0, nothing is copied and the caller's write pointer stays where
  // it is.
  if (n) std::memcpy(to, in.data + in.position, n);
  in.position += n;
  return n;
}

// Refills the ring as far as it will go. Equal read and write pointers mean empty, so one byte is
// kept free: a completely full ring would look empty.
void onRead(void *handle, InputRing *ring) {
  auto &in = *static_cast<Input *>(handle);
  if (ring->stop) return;
  if (ring->read == ring->write) {
    ring->read = ring->write = ring->scan = ring->base;
    ring->write += copyIn(in, ring->base, static_cast<size_t>(ring->size - 1));
  } else if (ring->write < ring->read) {
    ring->write += copyIn(in, ring->write, static_cast<size_t>(ring->read - ring->write - 1));
  } else {
    // With base 0, end 8, read 3 and write 6, two bytes reach the end and up to 3 - 0 - 1 = 2 more
    // go in at base. With read at base one byte stays free, so write cannot reach end and the wrap
    // below never computes a length of -1.
    size_t room = static_cast<size_t>(ring->end - ring->write) - (ring->read == ring->base ? 1 : 0);
    ring->write += copyIn(in, ring->write, room);
    if (ring->write == ring->end) {
      ring->write = ring->base;
      ring->write += copyIn(in, ring->base, static_cast<size_t>(ring->read - ring->base - 1));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  Input in{data + 1, size - 1, 0};
  VideoStreamRecord video{};
  video.StreamFlags = 0x100 | SF_SEND_WHEN_READY;
  if (options & 0x01) video.StreamFlags |= SF_DATA_ALIGNMENT | SF_RANDOM_ACCESS;
  // Bits 1 and 2 give a splice mode of 0 to 3: options 0x25 gives mode 2, with bit 0 setting
  // alignment and bit 5 two units per PES.
  video.StreamFlags |= static_cast<uint32_t>((options >> 1) & 3) << SF_SPLICE_MODE_SHIFT;
  if (options & 0x08) video.StreamFlags |= SF_PCR_AT_GOP | SF_CHECK_VBV_DELAY;
  if (options & 0x10) video.StreamFlags |= SF_I_PICTURE_BLANKING;
  video.UnitsPerPES = 1 + ((options >> 5) & 1);
  video.PESPerTimestamp = 1;
  video.StreamId = 0xE0;
  video.Rate = 2000000;  // bounds the run whatever the stream's own bit_rate says
  // onRead gets this address back as its handle, so the input must outlive the mux loop, as must
  // the records linked below.
  video.InputHandle = &in;
  ProgramRecord program{};
  program.PIDWord = 0x100 | (0x20u << PROG_PMT_PID_SHIFT);
  program.FlagsWord = (options & 0x40) ? PROG_PCR_ON_PES_START : 0;
  program.ProgramNumber = 1;
  program.PCRInterval = 40;
  program.VideoStreams[0] = &video;
  MuxConfig config{};
  config.PSIFlags = PSI_GENERATE_PSI;
  config.PSIPATrep = 10;
  config.PSIPMTrep = 10;
  config.ZeroByteStuffing = options & 0x01;
  config.TransportRate = 4000000;
  config.Programs = &program;
  config.Terminate = (options & 0x80) ? 1 : 0;
  config.Duration.Seconds = 3;
  initsdk(onProgress, onWrite, onError, onWarning, onRead);
  MuxContext *ctx = mux_init(&config);
  if (!ctx) return 0;
  while (mux(ctx) == 0.0) {
  }
  return 0;
}
