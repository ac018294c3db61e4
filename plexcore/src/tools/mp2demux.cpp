// mp2demux: copies the payload of one PID of a transport stream, or of one stream_id of an
// MPEG-1 system stream or MPEG-2 program stream, into a file.
#include <cstdio>
#include <cstring>
#include <exception>

#include "plexcore.h"
#include "tools/demux_parsing.h"
#include "tools/tool_io.h"

namespace plexcore::estools {
namespace {

constexpr std::size_t kWorkBufferSize = 65542;  // longest program-stream packet
constexpr std::size_t kStartCodeSearchLimit = 65536;

const char kUsage[] =
    "\nUsage: mp2demux <input file> <output file> <ID>\n"
    "  Copies the payload of one stream into <output file>.\n"
    "  ID: the PID (0..8191) in a transport stream of 188..511-byte packets, or the\n"
    "      stream_id (e.g. 224 = 0xE0 video, 192 = 0xC0 audio) in a program or system stream;\n"
    "      decimal, hexadecimal with a 0x prefix, or octal with a leading 0.\n"
    "  Returns 0 on success (also when nothing was found), a negative code on failure.\n";

struct DemuxTotals {
  int64_t bytes = 0;
  bool found = false;
};

int32_t demuxTransport(BlockReader &input, BlockWriter &output, std::size_t length, int64_t pid,
                       DemuxTotals &totals) {
  for (long long packetNumber = 1;; ++packetNumber) {
    const std::size_t have = input.fill(length);
    // The final packet of a stream with a prefix before each packet has no prefix after it;
    // its 188 bytes are still a whole packet.
    if (have < kTransportPacket) return 0;
    const uint8_t *packet = input.data();
    if (packet[0] != 0x47) {
      std::printf("Error: sync byte not found in packet number %lli, quitting.\n", packetNumber);
      return -9;
    }
    input.consume(have < length ? have : length);
    if (((packet[1] & 0x1F) << 8 | packet[2]) != pid) continue;
    const int start = transportPayloadStart(packet);
    if (start == kSkipPacket) continue;
    if (start == kBadTransportHeader) {
      std::printf("\nError parsing transport header at packet %lli\n", packetNumber);
      return -10;
    }
    const std::size_t count = kTransportPacket - static_cast<std::size_t>(start);
    totals.bytes += static_cast<int64_t>(count);
    totals.found = true;
    if (count > 0 && !output.append(packet + start, count)) {
      std::printf("\nError writing to output file\n");
      return -11;
    }
  }
}

enum class SystemKind { Unknown, Mpeg1, Mpeg2 };

// Reads the rest of a packet whose six first bytes are in work[0..5]; false at the end of input.
bool readPacketRest(BlockReader &input, uint8_t *work, std::size_t &size) {
  const std::size_t rest = work[3] == 0xBA ? 6 : (std::size_t{work[4]} << 8 | work[5]);
  if (input.fill(rest) < rest) return false;
  std::memcpy(work + 6, input.data(), rest);
  input.consume(rest);
  size = 6 + rest;
  return true;
}

// Skips to just past the next 0x01 byte and reads stream_id and length; false at the end.
bool readNextPacketStart(BlockReader &input, uint8_t *work) {
  for (;;) {
    const std::size_t have = input.fill(1);
    if (have == 0) return false;
    const void *one = std::memchr(input.data(), 0x01, have);
    if (one == nullptr) {
      input.consume(have);
      continue;
    }
    input.consume(static_cast<const uint8_t *>(one) - input.data() + 1);
    break;
  }
  if (input.fill(3) < 3) return false;
  work[0] = 0;
  work[1] = 0;
  work[2] = 1;
  std::memcpy(work + 3, input.data(), 3);
  input.consume(3);
  return true;
}

int32_t demuxProgram(BlockReader &input, BlockWriter &output, uint8_t *work, int64_t id,
                     DemuxTotals &totals) {
  const std::size_t have = input.fill(kStartCodeSearchLimit + 6);
  const uint8_t *bytes = input.data();
  std::size_t at = 0;
  for (;; ++at) {
    if (at >= kStartCodeSearchLimit) {
      std::printf("\nError: Neither sync bytes nor start codes were seen, quitting.\n");
      return -14;
    }
    if (at + 6 > have) {
      std::printf("\nError: Input file too short\n");
      return -12;
    }
    if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1) break;
  }
  std::memcpy(work, bytes + at, 6);
  input.consume(at + 6);
  std::size_t size = 0;
  if (!readPacketRest(input, work, size)) {
    std::printf("\nError reading first packet\n");
    return -13;
  }

  SystemKind kind = SystemKind::Unknown;
  SubstreamHeaders substreams;
  for (;;) {
    const uint8_t streamId = work[3];
    if (streamId == 0xBA) {
      const SystemKind packKind = (work[4] & 0xF0) == 0x20   ? SystemKind::Mpeg1
                                  : (work[4] & 0xC0) == 0x40 ? SystemKind::Mpeg2
                                                             : SystemKind::Unknown;
      if (kind == SystemKind::Unknown) {
        if (packKind == SystemKind::Unknown) {
          std::printf("\nUnknown stream type\n");
          return -17;
        }
        kind = packKind;
      } else if (packKind != SystemKind::Unknown && packKind != kind) {
        if (kind == SystemKind::Mpeg1) {
          std::printf("\nStream changed from MPEG 1 System stream - aborting\n");
          return -15;
        }
        std::printf("\nStream changed from MPEG 2 Program stream - aborting\n");
        return -16;
      }
    }
    if (streamId == id && kind != SystemKind::Unknown) {
      const int start =
          kind == SystemKind::Mpeg2 ? mpeg2PayloadStart(work, size) : mpeg1PayloadStart(work, size);
      if (start < 0) {
        std::printf("\nPacket header parse error - aborting\n");
        return -18;
      }
      std::size_t count = size - static_cast<std::size_t>(start);
      const uint8_t *payload = work + start;
      if (streamId == kPrivateStream1) {
        const std::size_t header = substreams.toDrop(payload, count);
        payload += header;
        count -= header;
      }
      if (count > 0 && !output.append(payload, count)) {
        std::printf("\nError writing to output file\n");
        return -19;
      }
      totals.bytes += static_cast<int64_t>(count);
      totals.found = true;
    }
    if (!readNextPacketStart(input, work) || !readPacketRest(input, work, size)) return 0;
  }
}

// An input that opened but cannot be read shares the open failure's result.
int32_t readFailed(const char *path) {
  std::printf("\nError: Could not read input file %s\n", path);
  return -4;
}

int32_t runDemux(int32_t count, char *arguments[]) {
  std::unique_ptr<uint8_t[]> work = allocateBuffer(kWorkBufferSize);
  if (work == nullptr) {
    std::printf("Malloc error\n");
    return -1;
  }
  if (count != 3 || arguments == nullptr || arguments[0] == nullptr || arguments[1] == nullptr) {
    std::printf("%s", kUsage);
    return -2;
  }
  int64_t id = 0;
  if (!parseStreamId(arguments[2], id)) {
    std::printf("%s", kUsage);
    return -3;
  }
  FileHandle inputFile = openForReading(arguments[0]);
  if (inputFile == nullptr) {
    std::printf("\nError:  Could not open input file %s\n", arguments[0]);
    return -4;
  }
  BlockReader input(inputFile.get());
  if (!input.valid()) {
    std::printf("Malloc error\n");
    return -1;
  }
  if (input.fill(kDetectionBytes) < kDetectionBytes) {
    if (input.failed()) return readFailed(arguments[0]);
    std::printf("Error: Input file too short\n");
    return -7;
  }
  // The ID is checked against the input's kind before the output is opened, so a refused ID leaves an
  // existing output file as it was.
  const PacketLayout layout = detectPacketLayout(input.data());
  if (layout.transport && (id < 0 || id > 0x1FFF)) {
    std::printf("\nError: PID must be between 0x0000 and 0x1FFF (inclusive)\n");
    return -8;
  }
  // A stream_id is one byte; a wider ID could only end in "No payload found".
  if (!layout.transport && (id < 0 || id > 0xFF)) {
    std::printf("%s", kUsage);
    return -3;
  }
  // Emptying the output first would destroy the input when both name one file.
  FileHandle outputFile =
      namesOpenFile(arguments[1], inputFile.get()) ? nullptr : openForWriting(arguments[1]);
  if (outputFile == nullptr) {
    std::printf("\nError: cannot open output file '%s'\n", arguments[1]);
    return -5;
  }
  BlockWriter output(std::move(outputFile));
  if (!output.valid()) {
    std::printf("Malloc error\n");
    return -1;
  }

  DemuxTotals totals;
  int32_t result = 0;
  if (layout.transport) {
    input.consume(layout.offset);
    result = demuxTransport(input, output, layout.length, id, totals);
  } else {
    result = demuxProgram(input, output, work.get(), id, totals);
  }
  // A failed read looks like the end of the input to the parsers; it is a fault of its own.
  if (input.failed()) {
    output.finish();  // keep what was extracted before the fault
    return readFailed(arguments[0]);
  }
  if (result != 0) {
    output.finish();  // keep what was extracted before the fault
    return result;
  }
  if (!output.finish()) {
    std::printf("\nError writing to output file\n");
    return layout.transport ? -11 : -19;
  }
  if (totals.found) {
    std::printf("\nDemultiplexed %lli bytes\n", static_cast<long long>(totals.bytes));
  } else {
    std::printf("\nNo payload found for ID 0x%X\n", static_cast<unsigned>(static_cast<uint32_t>(id)));
  }
  return 0;
}

}  // namespace
}  // namespace plexcore::estools

extern "C" PLEXCORE_API int32_t mp2demux(int32_t count, char *arguments[]) {
  int32_t result = -1;
  try {
    result = plexcore::estools::runDemux(count, arguments);
  } catch (const std::exception &) {
    std::printf("Malloc error\n");
  } catch (...) {
    std::printf("Malloc error\n");
  }
  std::fflush(stdout);
  return result;
}
