// The stream checker on fuzzer bytes. The first byte picks the options and the size of the pieces the
// rest is fed in, so packets and sections also arrive split across feeds; then every report renders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tscheck.h"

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
  tscheck_free(check);
  return 0;
}
