#pragma once
// Tells a file's kind from bytes at fixed offsets near its start.

#include <cstdint>

#include "inspect/mapped_file.h"
#include "inspect/stream_kind.h"

namespace plexwright {

// The kind of the open file; kUnrecognised when it is not open. Reads at most 145 bytes, and for
// a transport stream four single bytes at packet boundaries. Bytes past the end match nothing.
StreamKind DetectKind(MappedFile &file);

// Where the sequence extension must follow a sequence header at offset 0, given the quantiser
// matrices the header loads: 12, 76 or 140. A flag byte past the end of the file counts as clear.
uint64_t SequenceExtensionOffset(MappedFile &file);

}  // namespace plexwright
