// Header parsing of mp2demux, kept apart from the file handling so tests and fuzzers can
// reach it directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexcore::estools {

constexpr std::size_t kTransportPacket = 188;
constexpr std::size_t kDetectionBytes = 3072;

// Reads an ID written in decimal, hexadecimal with a 0x prefix or octal with a leading 0.
bool parseStreamId(const char *text, int64_t &id);

struct PacketLayout {
  bool transport = false;
  std::size_t length = 0;  // packet stride, 188..511
  std::size_t offset = 0;  // first sync byte
};
// Looks for six sync bytes one stride apart; needs kDetectionBytes bytes.
PacketLayout detectPacketLayout(const uint8_t *bytes);

constexpr int kSkipPacket = -1;
constexpr int kBadTransportHeader = -2;
// Where the payload of a transport packet starts (4..188), kSkipPacket for a packet without
// payload, or kBadTransportHeader when the adaptation field or PES header runs past byte 188.
int transportPayloadStart(const uint8_t *packet);

// Where the payload of a program-stream PES packet of `size` bytes starts (size included),
// or -1 when the header does not fit the packet.
int mpeg2PayloadStart(const uint8_t *packet, std::size_t size);
// The same for an MPEG-1 system stream packet; -1 for a header of no known form.
int mpeg1PayloadStart(const uint8_t *packet, std::size_t size);

// Private stream 1 puts a substream header before each packet's payload: AC-3 has the substream
// number 0x80..0x87, the count of frames starting in the packet and a two-byte pointer to the first.
// Such a header is not part of the audio. A substream counts as AC-3 when the payload of its first
// packet starts a frame (0B 77) right after that header; from then on every packet of it loses its
// header. Other substreams, and AC-3 substreams that never started that way, keep every byte.
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr std::size_t kAc3SubstreamHeader = 4;
class SubstreamHeaders {
 public:
  // Bytes to drop at the start of a private stream 1 payload of `count` bytes.
  std::size_t toDrop(const uint8_t *payload, std::size_t count);

 private:
  enum class Seen : uint8_t { NotYet, Ac3, Other };
  Seen ac3_[8] = {};
};

}  // namespace plexcore::estools
