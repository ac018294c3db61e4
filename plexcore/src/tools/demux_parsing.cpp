/*
 * Finds where payload begins in transport packets and in MPEG-1 and MPEG-2 PES packets, and
 * detects the packet spacing of a stream. It also reads stream IDs from text and decides whether
 * AC-3 substream headers are to be dropped. Apart from SubstreamHeaders, which remembers its
 * decision per substream, nothing here keeps state between calls.
 */
#include "tools/demux_parsing.h"

#include <cerrno>
#include <cstdlib>

namespace plexcore::estools {

bool parseStreamId(const char *text, int64_t &id) {
  if (text == nullptr || *text == '\0') return false;
  char *end = nullptr;
  // strtoll reports overflow through errno but never clears it, so an old error would look like a
  // new one.
  errno = 0;
  // Base 0 accepts 224, 0xE0 and 0340 as the same ID.
  const long long value = std::strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0') return false;
  // The ID travels as a 32-bit value; reject what would wrap.
  if (value < INT32_MIN || value > int64_t{UINT32_MAX}) return false;
  id = value;
  return true;
}

PacketLayout detectPacketLayout(const uint8_t *bytes) {
  for (std::size_t length = 188; length <= 511; ++length) {
    for (std::size_t offset = 0; offset <= 511; ++offset) {
      bool match = true;
      // Six sync bytes at equal spacing are needed. The last probe can reach 511 + 5 x 511 = 3066,
      // so the caller must supply at least 3067 bytes. Shorter lengths are tried first, then
      // smaller offsets.
      for (std::size_t k = 0; k < 6 && match; ++k) match = bytes[offset + k * length] == 0x47;
      if (match) return {true, length, offset};
    }
  }
  return {};
}

int transportPayloadStart(const uint8_t *packet) {
  const int adaptationControl = (packet[3] >> 4) & 3;
  if (adaptationControl == 2) return kSkipPacket;
  int start = 4;
  // The adaptation field's length byte does not count itself: a length of 7 puts the payload at
  // 12.
  if (adaptationControl == 3) start = 5 + packet[4];
  constexpr int kEnd = static_cast<int>(kTransportPacket);
  if (start > kEnd) return kBadTransportHeader;
  if (packet[1] & 0x40) {
    const bool startCode =
        start + 3 <= kEnd && packet[start] == 0 && packet[start + 1] == 0 && packet[start + 2] == 1;
    if (startCode) {
      // The PES header length byte itself must lie inside the packet.
      if (start + 8 >= kEnd) return kBadTransportHeader;
      // Nine fixed bytes, then the optional fields: a header data length of 10 skips 19 bytes.
      start += 9 + packet[start + 8];
    } else {
      start += 1;  // pointer field
    }
  }
  return start > kEnd ? kBadTransportHeader : start;
}

int mpeg2PayloadStart(const uint8_t *packet, std::size_t size) {
  if (size < 9) return -1;
  const std::size_t start = 9 + std::size_t{packet[8]};
  return start <= size ? static_cast<int>(start) : -1;
}

std::size_t SubstreamHeaders::toDrop(const uint8_t *payload, std::size_t count) {
  if (count < kAc3SubstreamHeader || payload[0] < 0x80 || payload[0] > 0x87) return 0;
  Seen &seen = ac3_[payload[0] - 0x80];
  // The first payload of each substream settles the matter for good, since later ones may begin in
  // the middle of a frame, without the sync word.
  if (seen == Seen::NotYet) {
    const bool frameFollows = count >= kAc3SubstreamHeader + 2 && payload[kAc3SubstreamHeader] == 0x0B &&
                              payload[kAc3SubstreamHeader + 1] == 0x77;
    seen = frameFollows ? Seen::Ac3 : Seen::Other;
  }
  return seen == Seen::Ac3 ? kAc3SubstreamHeader : 0;
}

int mpeg1PayloadStart(const uint8_t *packet, std::size_t size) {
  // Skips the start code, the stream ID and the two length bytes.
  std::size_t at = 6;
  while (at < size && packet[at] == 0xFF) ++at;  // stuffing
  if (at >= size) return -1;
  if ((packet[at] & 0xC0) == 0x40) at += 2;  // STD buffer scale and size
  if (at >= size) return -1;
  const uint8_t marker = packet[at];
  if ((marker & 0xF0) == 0x20) {
    // The marker is the first of the five timestamp bytes, so with no stuffing a PTS alone puts
    // the payload at 11.
    at += 5;  // PTS
  } else if ((marker & 0xF0) == 0x30) {
    at += 10;  // PTS and DTS
  } else if (marker == 0x0F) {
    at += 1;
  } else {
    return -1;
  }
  // Landing exactly on size is valid and means an empty payload.
  return at <= size ? static_cast<int>(at) : -1;
}

}  // namespace plexcore::estools
