// Fuzzer bytes as the encoder settings file: loaded from a temporary file, its numbered lines
// located and rewritten with texts taken from the fuzzer, saved and loaded again. Line starts must
// agree with a plain count of CR LF endings (LF endings in a file without CR LF), a rewrite must change
// nothing before its line, and a saved file must read back byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_file_input.h"
#include "platform/scripted_ui.h"
#include "project/encoder_settings_file.h"

namespace {

[[noreturn]] void fail(const char *what, long long value) {
  std::fprintf(stderr, "fuzz check failed: %s (%lld)\n", what, value);
  std::fflush(stderr);
  std::abort();
}

// Offset of each line's first byte: line 0 at 0, line n after the n-th CR LF when bytes follow it;
// in a file without any CR LF, after the n-th LF.
std::vector<int64_t> plainLineStarts(const std::vector<uint8_t> &bytes) {
  bool crlf = false;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) crlf = crlf || (bytes[i] == '\r' && bytes[i + 1] == '\n');
  const size_t ending = crlf ? 2 : 1;
  std::vector<int64_t> starts{0};
  for (size_t i = 0; i + ending - 1 < bytes.size(); ++i) {
    if (crlf ? bytes[i] == '\r' && bytes[i + 1] == '\n' : bytes[i] == '\n') {
      if (i + ending < bytes.size())
        starts.push_back(static_cast<int64_t>(i + ending));
      else
        break;
      i += ending - 1;
    }
  }
  return starts;
}

constexpr int kLines[] = {0,
                          plexwright::kLineFrameCount,
                          plexwright::kLineWidth,
                          plexwright::kLineHeight,
                          plexwright::kLineAspect,
                          plexwright::kLineFrameRateCode,
                          plexwright::kLineBitRate,
                          plexwright::kLineVbvBufferSize,
                          plexwright::kLineProgressiveSequence,
                          plexwright::kLineVideoFormat,
                          plexwright::kLineTopFieldFirst,
                          plexwright::kLineRepeatFirstField,
                          plexwright::kLineProgressiveFrame,
                          plexwright::kLineSwitch1,
                          plexwright::kLineSwitch2,
                          1,
                          -1,
                          1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint8_t edits = input.ConsumeIntegralInRange<uint8_t>(0, 8);
  const std::string fileText = input.ConsumeRandomLengthString(64 * 1024);
  fuzzing::writeInput(reinterpret_cast<const uint8_t *>(fileText.data()), fileText.size());

  plexwright::ScriptedUi ui;
  plexwright::EncoderSettingsFile settings(fuzzing::inputPath());
  if (!settings.LoadSettings(ui)) fail("a regular file did not load", 0);
  if (settings.bytes().size() != fileText.size())
    fail("loaded size differs from the file's", settings.bytes().size());

  const std::vector<int64_t> starts = plainLineStarts(settings.bytes());
  for (int line = -2; line < static_cast<int>(starts.size()) + 2; ++line) {
    const int64_t expected = line >= 0 && line < static_cast<int>(starts.size()) ? starts[line] : -1;
    if (settings.lineStart(line) != expected)
      fail("line start differs from the count of line endings, line", line);
  }

  for (uint8_t i = 0; i < edits; ++i) {
    const int line = kLines[input.ConsumeIntegralInRange<size_t>(0, std::size(kLines) - 1)];
    const std::string text = input.ConsumeRandomLengthString(40);
    const std::vector<uint8_t> before = settings.bytes();
    const int64_t start = settings.lineStart(line);
    settings.ReplaceLineStart(line, text);
    const std::vector<uint8_t> &after = settings.bytes();
    if (start < 0 || !plexwright::isWritableSettingsLine(line)) {
      if (after != before) fail("a line that cannot be written changed the file, line", line);
      continue;
    }
    const size_t at = static_cast<size_t>(start);
    if (after.size() != std::max(before.size(), at + text.size()))
      fail("rewrite gave the wrong size", after.size());
    if (!std::equal(before.begin(), before.begin() + static_cast<long>(at), after.begin()))
      fail("rewrite changed bytes before its line, line", line);
    if (text.size() != 0 && std::memcmp(text.data(), after.data() + at, text.size()) != 0)
      fail("rewrite did not put its text at the line start, line", line);
  }

  const std::vector<uint8_t> saved = settings.bytes();
  if (!settings.SaveSettings(ui)) fail("a writable file was not saved", 0);
  if (!settings.LoadSettings(ui)) fail("the saved file did not load", 0);
  if (settings.bytes() != saved) fail("the saved file reads back differently, size", settings.bytes().size());
  return 0;
}
