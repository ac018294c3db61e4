/*
 * Plain functions play the encoder, and all of them work on one file-wide state, since they are
 * handed over as bare pointers and have no object to carry data. A run goes through create,
 * convert and addFrame for its frames, then close, which puts the fixture at the path of the
 * latest create. Tests reset the state first, set failures in it, and read the records afterwards.
 */
#include "fake_encoder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plexwright::test {
namespace {

FakeEncoderState state;

[[noreturn]] void fail(const char *call) {
  throw std::runtime_error(state.failureText.empty() ? call : state.failureText);
}

bool create(const char *path) {
  if (state.throwOnCreate) fail("create");
  state.created.push_back(path);
  const char *root = std::getenv("PLEXWRIGHT_ROOT");
  std::ifstream settings(std::string(root ? root : ".") + "/Pixenc.ini", std::ios::binary);
  state.settingsAtCreate.emplace_back(std::istreambuf_iterator<char>(settings),
                                      std::istreambuf_iterator<char>());
  state.open = true;
  return true;
}

// Plane 0 takes the green byte of each pixel, planes 1 and 2 the blue and red of every second one.
void convert(const uint8_t *targa, uint8_t **planes, int32_t length) {
  if (state.throwOnConvert) fail("convert");
  ++state.converts;
  state.convertLengths.push_back(length);
  // Stops before a pixel that is not whole: a length of 8 converts two pixels and leaves the last
  // two bytes alone.
  for (int32_t i = 0; i + 2 < length; i += 3) {
    planes[0][i / 3] = targa[i + 1];
    if (i % 6 == 0) {
      planes[1][i / 6] = targa[i];
      planes[2][i / 6] = targa[i + 2];
    }
  }
}

bool isReady() {
  return true;
}

void addFrame(uint8_t **planes) {
  // The frame being added is one past those recorded, so a setting of 4 throws with three frames
  // in lumaStarts.
  if (state.throwOnAddFrame == static_cast<int>(state.lumaStarts.size()) + 1) fail("add");
  state.lumaStarts.emplace_back(planes[0], planes[0] + 8);
}

void close() {
  ++state.closes;
  state.open = false;
  // Thrown before the copy, so a failed close puts no fixture at the path.
  if (state.throwOnClose) fail("close");
  if (!state.created.empty() && !state.streamFixture.empty())
    std::filesystem::copy_file(state.streamFixture, state.created.back(),
                               std::filesystem::copy_options::overwrite_existing);
}

bool frameSize(int32_t *width, int32_t *height) {
  if (!state.open || state.width <= 0) return false;
  *width = state.width;
  *height = state.height;
  return true;
}

}  // namespace

FakeEncoderState &fakeEncoder() {
  return state;
}

void resetFakeEncoder(const std::string &streamFixture) {
  state = FakeEncoderState{};
  state.streamFixture = streamFixture;
}

EncoderLibrary fakeEncoderLibrary() {
  return {create, convert, isReady, addFrame, close, frameSize, nullptr};  // planes, as the calls are recorded
}

}  // namespace plexwright::test
