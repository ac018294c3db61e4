// The tools read files, so each fuzz input is written to a per-process temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Paths of this process's input and output files.
const std::string &inputPath();
const std::string &outputPath();
void writeInput(const uint8_t *data, std::size_t size);
// Sends the tools' messages to /dev/null; call once.
void silenceStandardOutput();

}  // namespace fuzzing
