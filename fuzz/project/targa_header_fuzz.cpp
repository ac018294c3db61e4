// Fuzzer bytes as a Targa file. The header reader sees every prefix of the bytes; then the whole
// Targa path of Add runs on the file with a copy of the shipped encoder settings file, the dialog
// answered OK (even sizes) or Cancel (odd sizes). The reader must refuse exactly the prefixes too
// short for a header, and Add must report a refused image, not append a row for it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_file_input.h"
#include "platform/scripted_ui.h"
#include "project/add_context.h"
#include "project/element_list.h"
#include "project/project_tree.h"
#include "project/targa_add.h"
#include "project/targa_format.h"
#include "project/targa_header.h"

namespace {

[[noreturn]] void fail(const char *what, long long value) {
  std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

const std::vector<char> &shippedSettings() {
  static const std::vector<char> bytes = [] {
    std::ifstream in(PLEXWRIGHT_SETTINGS_FILE, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fuzz set-up: cannot read %s\n", PLEXWRIGHT_SETTINGS_FILE);
      std::abort();
    }
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void checkHeaderReader(const uint8_t *data, size_t size) {
  for (size_t count = 0; count <= size && count <= plexwright::kTargaHeaderBytes + 1; ++count) {
    const auto header = plexwright::parseTargaHeader(data, count);
    if (header.has_value() != (count >= plexwright::kTargaHeaderBytes))
      fail("header read from a prefix of", count);
    if (!header) continue;
    if (header->imageType != data[2] || header->bitsPerPixel != data[16] ||
        header->width != (data[12] | data[13] << 8) || header->height != (data[14] | data[15] << 8))
      fail("header fields differ from their bytes", count);
    if (plexwright::targaImageTypeText(header->imageType) == nullptr)
      fail("no text for image type", header->imageType);
    const int format = plexwright::defaultTargaFormat(header->width, header->height);
    if (format < 0 || format >= plexwright::kTargaFormatCount) fail("default format out of range", format);
  }
  if (plexwright::parseTargaHeader(nullptr, size).has_value()) fail("header read from no bytes", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  checkHeaderReader(data, size);

  fuzzing::writeInput(data, size);
  const std::string settingsPath = fuzzing::outputPath();
  {
    std::ofstream out(settingsPath, std::ios::binary | std::ios::trunc);
    out.write(shippedSettings().data(), static_cast<std::streamsize>(shippedSettings().size()));
  }
  plexwright::ScriptedUi ui;
  if (size % 2 == 0)
    ui.targaAnswers.push_back(plexwright::ScriptedUi::ok<plexwright::TargaInfoValues>());
  else
    ui.targaAnswers.push_back(plexwright::ScriptedUi::cancel<plexwright::TargaInfoValues>());
  plexwright::ElementList list;
  plexwright::ProjectState state;
  plexwright::AddContext context{ui, list, state, settingsPath};
  const bool added = plexwright::addTarga(context, fuzzing::inputPath(), "shot_00000", "tga");

  const auto header = plexwright::parseTargaHeader(data, size);
  const bool accepted = header && plexwright::isAcceptedTarga(*header);
  if (added && (!accepted || size % 2 != 0)) fail("row added for a refused or cancelled image, size", size);
  if (!accepted && ui.messageTexts().empty()) fail("refused image without a message, size", size);
  return 0;
}
