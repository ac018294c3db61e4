// Fuzzes mp2dur on the input as an elementary stream file.
#include "fuzz_file_input.h"
#include "plexcore.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzing::writeInput(data, size);
  char *arguments[] = {const_cast<char *>(fuzzing::inputPath().c_str())};
  mp2dur(1, arguments);
  return 0;
}
