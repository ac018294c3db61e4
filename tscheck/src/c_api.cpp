// The C interface: a handle around one analysis and its results.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyser.h"
#include "check_limits.h"
#include "mapped_file.h"
#include "report.h"
#include "tscheck.h"

// The `finished` flag closes the handle to tscheck_feed and to a second tscheck_finish. Charts are
// kept here because tscheck_chart_count and tscheck_chart_svg must index the same list.
struct TsCheck {
  explicit TsCheck(const tscheck::Options &o) : analyser(o) {}
  tscheck::Analyser analyser;
  bool finished = false;
  std::vector<tscheck::Chart> charts;  // rendered on first use
  // A separate flag, since an empty chart list is a valid result and must not be rendered again on
  // each call.
  bool chartsReady = false;
};

namespace {
constexpr size_t kReadChunk = 1 << 20;

// Allocates with malloc because the caller returns the text through tscheck_free_text, which calls
// free. The size + 1 takes in the terminating zero; a failed allocation gives nullptr.
char *copyText(const std::string &s) {
  char *out = static_cast<char *>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}
// Ticks of the 27 MHz clock to seconds: 13,500,000 gives 0.5. A time that was never set becomes
// -1.0.
double seconds(int64_t ticks) {
  return ticks == tscheck::kNoTime ? -1.0 : double(ticks) / double(tscheck::kTicksPerSecond);
}
const tscheck::Results &resultsOf(const TsCheck *c) {
  return c->analyser.results();
}

// A regular file is read through a mapping of the whole of it: its packets reach the checks without a
// copy. -2 when it cannot be mapped.
int32_t feedMapped(TsCheck *check, int fd, int64_t total, TsCheckProgress progress, void *user) {
  // Matters where size_t is narrower than 64 bits: the cast below would cut the length.
  if (uint64_t(total) > SIZE_MAX) return -2;
  tscheck::MappedFile file;
  if (!file.open(fd, static_cast<size_t>(total))) return -2;
  int32_t status = 0;
  for (size_t at = 0; at < file.size() && status == 0;) {
    size_t n = std::min(kReadChunk, file.size() - at);
    check->analyser.feed(file.data() + at, n, true);
    at += n;
    file.reached(at);
    // Asked after the chunk was fed, so a stop still leaves that chunk in the results. The loop
    // ends instead of returning, so settle() and the shrink test run for a stopped file too.
    if (progress && progress(int64_t(at), total, user) != 0) status = 1;
  }
  check->analyser.settle();  // before the mapping goes
  if (file.shrank()) {
    errno = EIO;  // what was checked is not the file
    return -1;
  }
  return status;
}

// Returns 0 at the end of the input, 1 when progress asks to stop and -1 with errno set when a
// read fails. The length is unknown here, so progress gets the bytes done as the total as well.
int32_t feedRead(TsCheck *check, int fd, TsCheckProgress progress, void *user) {
  std::vector<uint8_t> buffer(kReadChunk);
  int64_t done = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data came; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    check->analyser.feed(buffer.data(), static_cast<size_t>(n));
    done += n;
    if (progress && progress(done, done, user) != 0) return 1;
  }
}
}  // namespace

extern "C" {

TsCheck *tscheck_new(const TsCheckOptions *options) {
  tscheck::Options o;
  if (options) {
    o.dvb = options->dvb != 0;
    o.ac3BufferSize = options->ac3_buffer_size > 0 ? options->ac3_buffer_size : 0;
  }
  // No exception may cross the C interface, so a failed construction becomes a null handle.
  try {
    return new TsCheck(o);
  } catch (...) {
    return nullptr;
  }
}

void tscheck_free(TsCheck *check) {
  delete check;
}

void tscheck_feed(TsCheck *check, const uint8_t *data, size_t size) {
  if (!check || check->finished || !data) return;
  check->analyser.feed(data, size);
}

void tscheck_finish(TsCheck *check) {
  if (!check || check->finished) return;
  check->finished = true;
  check->analyser.finish();
}

// Returns 0 for a file read to its end, 1 when progress stopped it and -1 on failure. A failure
// leaves the handle unfinished.
int32_t tscheck_file(TsCheck *check, const char *path, TsCheckProgress progress, void *user) {
  if (!check || !path) return -1;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // A failed fstat, anything but a regular file and an empty file all give 0, which selects plain
  // reads.
  int64_t total = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
  int32_t status = total > 0 ? feedMapped(check, fd, total, progress, user) : -2;
  // feedMapped gives -2 only before its first feed, so starting over with reads checks no byte
  // twice.
  if (status == -2) status = feedRead(check, fd, progress, user);  // not mappable: a pipe, a device
  // close() may overwrite errno, and the caller needs the value from the failed read or mapping.
  int saved = errno;
  ::close(fd);
  if (status < 0) {
    errno = saved;
    return -1;
  }
  // A stopped run is finished as well, so its results cover the part that was fed.
  tscheck_finish(check);
  return status;
}

int32_t tscheck_passed(const TsCheck *check) {
  return check && resultsOf(check).passed() ? 1 : 0;
}

int32_t tscheck_indicator_count(void) {
  return tscheck::kIndicatorCount;
}

int32_t tscheck_indicator(const TsCheck *check, int32_t index, TsCheckIndicator *out) {
  if (!check || !out || index < 0 || index >= tscheck::kIndicatorCount) return -1;
  const auto &r = resultsOf(check).indicators[static_cast<size_t>(index)];
  const auto &info = tscheck::indicatorInfo(static_cast<tscheck::IndicatorId>(index));
  out->name = info.name;
  out->priority = info.priority;
  out->count = r.count;
  // With a count of zero there is no first occurrence, and packet, time and pid all read -1.
  out->first_packet = r.count ? r.firstPacket : -1;
  out->first_time = r.count ? seconds(r.firstTime) : -1.0;
  out->pid = r.count ? r.firstPid : -1;
  return 0;
}

int32_t tscheck_buffer_count(const TsCheck *check) {
  return check ? static_cast<int32_t>(resultsOf(check).buffers.size()) : 0;
}

int32_t tscheck_buffer(const TsCheck *check, int32_t index, TsCheckBuffer *out) {
  if (!check || !out || index < 0 || index >= tscheck_buffer_count(check)) return -1;
  const auto &b = resultsOf(check).buffers[static_cast<size_t>(index)];
  out->pid = b.pid;
  out->name = tscheck::bufferName(b.kind);
  out->size = b.size;
  out->peak = b.peak;
  out->overflows = b.overflows;
  out->underflows = b.underflows;
  out->first_event_time = seconds(b.firstEventTime);
  out->first_event_packet = b.firstEventPacket;
  return 0;
}

double tscheck_transport_rate(const TsCheck *check) {
  return check ? resultsOf(check).transportRate : 0;
}
double tscheck_pcr_jitter_ns(const TsCheck *check) {
  return check ? resultsOf(check).pcrJitterMaxNs : 0;
}
int64_t tscheck_packets(const TsCheck *check) {
  return check ? resultsOf(check).packets : 0;
}

// The caller owns the returned text and releases it with tscheck_free_text; it stays valid after
// tscheck_free. A null name is passed on as an empty one.
char *tscheck_table(const TsCheck *check, const char *name) {
  return check ? copyText(tscheck::renderTable(resultsOf(check), name ? name : "")) : nullptr;
}
char *tscheck_json(const TsCheck *check, const char *name) {
  return check ? copyText(tscheck::renderJson(resultsOf(check), name ? name : "")) : nullptr;
}
char *tscheck_html(const TsCheck *check, const char *name) {
  return check ? copyText(tscheck::renderHtml(resultsOf(check), name ? name : "")) : nullptr;
}

int32_t tscheck_chart_count(const TsCheck *check) {
  if (!check) return 0;
  // Rendering on demand writes to a handle taken as const, so calls on one handle must not
  // overlap. Later calls reuse the first rendering.
  auto *c = const_cast<TsCheck *>(check);
  if (!c->chartsReady) {
    c->charts = tscheck::renderCharts(resultsOf(check));
    c->chartsReady = true;
  }
  return static_cast<int32_t>(c->charts.size());
}

char *tscheck_chart_svg(const TsCheck *check, int32_t index) {
  // The count call also renders the charts, so this works without an earlier tscheck_chart_count.
  // A null handle counts 0 charts, which rejects every index before `check` is dereferenced.
  if (index < 0 || index >= tscheck_chart_count(check)) return nullptr;
  return copyText(check->charts[static_cast<size_t>(index)].svg);
}

void tscheck_free_text(char *text) {
  std::free(text);
}

}  // extern "C"
