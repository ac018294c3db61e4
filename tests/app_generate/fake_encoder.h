// A stand-in for the encoder library: it records what it is given and, on close, leaves a real
// MPEG-2 video stream (a fixture) at the path it was opened on, so the multiplex that follows is real.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generate/encoder_library.h"

namespace plexwright::test {

struct FakeEncoderState {
  std::vector<std::string> created;
  std::vector<std::string> settingsAtCreate;  // the system root's Pixenc.ini as each create found it
  int converts = 0;
  std::vector<int32_t> convertLengths;
  std::vector<std::vector<uint8_t>> lumaStarts;  // the first bytes of plane 0 of each frame added
  int closes = 0;
  bool open = false;
  bool throwOnCreate = false;
  bool throwOnConvert = false;
  int throwOnAddFrame = 0;  // the frame (1, 2, ...) whose add throws; 0 none
  bool throwOnClose = false;
  std::string failureText;  // what() of every exception thrown; the call's name when empty
  int32_t width = 0;        // frame size reported; 0 reports none
  int32_t height = 0;
  std::string streamFixture;  // copied to the stream file on close
};

FakeEncoderState &fakeEncoder();
void resetFakeEncoder(const std::string &streamFixture);
EncoderLibrary fakeEncoderLibrary();

}  // namespace plexwright::test
