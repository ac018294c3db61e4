// Fuzzes mp2demux: the first two bytes choose the ID, the rest is the input file.
#include <cstdio>
#include <string>

#include "fuzz_file_input.h"
#include "plexcore.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  // Low IDs reach transport PIDs; 0x1E0 and up fold onto the program-stream stream_ids.
  unsigned id = (data[0] << 8 | data[1]) & 0x1FFF;
  if (id >= 0x1E00) id = 0xB9 + (id & 0x3F);
  fuzzing::writeInput(data + 2, size - 2);
  std::string idText = std::to_string(id);
  char *arguments[] = {const_cast<char *>(fuzzing::inputPath().c_str()),
                       const_cast<char *>(fuzzing::outputPath().c_str()), idText.data()};
  mp2demux(3, arguments);
  return 0;
}
