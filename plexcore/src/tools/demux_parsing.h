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

}  // namespace plexcore::estools
