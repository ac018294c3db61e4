#pragma once
// Reads the parameters of an MPEG-2 video elementary stream from its sequence header and extension.

#include "inspect/element_info.h"
#include "inspect/mapped_file.h"

namespace plexwright {

// Fills info from the first 150 bytes of a file that DetectKind found to be MPEG-2 video (its
// sequence header at offset 0). For a file shorter than 150 bytes whose sequence extension lies
// beyond the searched range, the extension is taken where the header's matrix flags put it; when
// its bytes are cut off, the extension's fields keep their initial values (profile, level, chroma,
// progressive 0, no size extension bits), the bit rate has no extension bits, and the format is 0.
void AnalyseVideoStream(MappedFile &file, VideoInfo &info);

}  // namespace plexwright
