/*
 * Compares signature bytes at fixed offsets to name a stream's kind. The helpers treat a byte that
 * cannot be read as a mismatch or a clear flag, so short files need no length checks here. The
 * signatures differ in their first byte, so at most one kind can match.
 */
#include "inspect/detect_kind.h"

#include <initializer_list>

namespace plexwright {
namespace {

constexpr uint8_t kTransportSync = 0x47;
constexpr uint64_t kTransportPacketSize = 188;

bool byteIs(MappedFile &file, uint64_t offset, uint8_t value) {
  const uint8_t *byte = file.ByteAt(offset);
  return byte && *byte == value;
}

bool bytesAre(MappedFile &file, uint64_t offset, std::initializer_list<uint8_t> values) {
  for (uint8_t value : values) {
    if (!byteIs(file, offset++, value)) return false;
  }
  return true;
}

bool bitSet(MappedFile &file, uint64_t offset, int bit) {
  const uint8_t *byte = file.ByteAt(offset);
  return byte && ((*byte >> bit) & 1);
}

}  // namespace

// The header takes 12 bytes and each loaded matrix adds 64. The second flag follows the first
// matrix, which moves it from byte 11 to byte 75.
uint64_t SequenceExtensionOffset(MappedFile &file) {
  // load_intra_quantiser_matrix puts 64 matrix bytes before the non-intra flag.
  if (bitSet(file, 11, 1)) return bitSet(file, 75, 0) ? 140 : 76;
  return bitSet(file, 11, 0) ? 76 : 12;
}

StreamKind DetectKind(MappedFile &file) {
  if (!file.IsOpen()) return StreamKind::kUnrecognised;

  // Sync bytes are needed at 0, 188, 376 and 564, so a file under 565 bytes is never a transport
  // stream.
  bool transport = true;
  for (uint64_t packet = 0; packet < 4 && transport; ++packet)
    transport = byteIs(file, packet * kTransportPacketSize, kTransportSync);
  if (transport) return StreamKind::kTransportStream;

  if (bytesAre(file, 0, {0x00, 0x00, 0x01, 0xBA})) return StreamKind::kProgramStream;

  if (bytesAre(file, 0, {0x00, 0x00, 0x01, 0xB3})) {
    const uint64_t extension = SequenceExtensionOffset(file);
    if (!bytesAre(file, extension, {0x00, 0x00, 0x01, 0xB5})) return StreamKind::kVideoNoExtension;
    const uint8_t *id = file.ByteAt(extension + 4);
    return id && (*id >> 4) == 0x1 ? StreamKind::kMpeg2Video : StreamKind::kVideoNoExtension;
  }

  if (byteIs(file, 0, 0xFF) && (byteIs(file, 1, 0xFC) || byteIs(file, 1, 0xFD)))
    return StreamKind::kMpegAudio;

  if (bytesAre(file, 0, {0x0B, 0x77})) return StreamKind::kAc3;
  return StreamKind::kUnrecognised;
}

}  // namespace plexwright
