// The check a multiplexer run ends with: the reports go beside the stream it wrote.
#include <cerrno>
#include <cstdio>
#include <string>

#include "tscheck.h"

namespace {

// "dir/clip.mpg" gives "dir/clip"; a dot in a directory name is not an extension.
std::string stemOf(const std::string &path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A leading dot starts a hidden name, not an extension: "dir/.clip" stays whole. Without a
  // slash, npos + 1 wraps to 0, so ".clip" is covered by the same test.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return path;
  return path.substr(0, dot);
}

bool writeText(const std::string &path, const char *text) {
  if (!text) return false;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  size_t n = std::char_traits<char>::length(text);
  bool ok = std::fwrite(text, 1, n, f) == n;
  int saved = errno;
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok && saved) errno = saved;
  return ok;
}

}  // namespace

extern "C" int32_t tscheck_check_beside(const char *stream_path, const TsCheckOptions *options,
                                        char **table) {
  // Cleared first, so the early error returns leave the caller a null pointer.
  if (table) *table = nullptr;
  if (!stream_path) return -1;
  TsCheck *check = tscheck_new(options);
  if (!check) return -1;
  if (tscheck_file(check, stream_path, nullptr, nullptr) != 0) {
    int saved = errno;
    tscheck_free(check);
    errno = saved;
    return -1;
  }
  const std::string stem = stemOf(stream_path);
  char *text = tscheck_table(check, stream_path);
  char *html = tscheck_html(check, stream_path);
  // When the HTML report cannot be written, the text report is not attempted.
  bool written = writeText(stem + "-check.html", html) && writeText(stem + "-check.txt", text);
  int saved = errno;
  // 1 for a stream that passed, 0 for one that did not, -2 when a report could not be written.
  int32_t status = written ? (tscheck_passed(check) ? 1 : 0) : -2;
  tscheck_free_text(html);
  // Ownership of the table passes to the caller, even when the status is -2.
  if (table) {
    *table = text;
  } else {
    tscheck_free_text(text);
  }
  tscheck_free(check);
  errno = saved;
  return status;
}
