// Fuzzes cut2seq on the input as a video elementary stream.
#include "fuzz_file_input.h"
#include "plexcore.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzing::writeInput(data, size);
  char *arguments[] = {const_cast<char *>(fuzzing::inputPath().c_str()),
                       const_cast<char *>(fuzzing::outputPath().c_str())};
  cut2seq(2, arguments);
  return 0;
}
