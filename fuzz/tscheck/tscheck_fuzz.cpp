// The stream checker on fuzzer bytes. The first byte picks the options and the size of the pieces the
// rest is fed in, so packets and sections also arrive split across feeds; then every report renders.
// The same bytes are then checked as a file, which is mapped and whose packets are not copied: its
// JSON must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tscheck.h"

namespace {
void checkAsFile(const uint8_t *data, size_t size, const TsCheckOptions &options, const TsCheck *fed) {
  const char *dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tscheck_fuzz_XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return;
  bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  TsCheck *file = written ? tscheck_new(&options) : nullptr;
  if (file && tscheck_file(file, path.c_str(), nullptr, nullptr) == 0) {
    char *a = tscheck_json(fed, "fuzz"), *b = tscheck_json(file, "fuzz");
    if (a && b && std::string(a) != b) __builtin_trap();  // the two ways of reading disagree
    tscheck_free_text(a);
    tscheck_free_text(b);
  }
  tscheck_free(file);
  unlink(path.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  TsCheckOptions options{};
  options.dvb = data[0] & 1;
  options.ac3_buffer_size = (data[0] & 2) ? 1 + (data[0] >> 2) * 64 : 0;
  size_t piece = 1 + (size_t(data[0]) * 37) % 1024;
  ++data;
  --size;
  TsCheck *check = tscheck_new(&options);
  if (!check) return 0;
  for (size_t at = 0; at < size; at += piece)
    tscheck_feed(check, data + at, size - at < piece ? size - at : piece);
  tscheck_finish(check);
  (void)tscheck_passed(check);
  for (int32_t i = 0; i < tscheck_indicator_count(); ++i) {
    TsCheckIndicator x;
    tscheck_indicator(check, i, &x);
  }
  for (int32_t i = 0; i < tscheck_buffer_count(check); ++i) {
    TsCheckBuffer b;
    tscheck_buffer(check, i, &b);
  }
  tscheck_free_text(tscheck_table(check, "fuzz"));
  tscheck_free_text(tscheck_json(check, "fuzz"));
  tscheck_free_text(tscheck_html(check, "fuzz"));
  for (int32_t i = 0; i < tscheck_chart_count(check); ++i) tscheck_free_text(tscheck_chart_svg(check, i));
  checkAsFile(data, size, options, check);
  tscheck_free(check);
  return 0;
}
