/* tscheck: a transport stream checker. It reads an MPEG-2 transport stream (188-, 192- or 204-byte
 * packets) in one streaming pass and reports the ETSI TR 101 290 first and second priority
 * indicators, the T-STD buffers of ISO/IEC 13818-1 2.4.2 for every audio and video stream and for each
 * program's system information, and the stream's timing. It renders its findings as a text table,
 * JSON, and a self-contained HTML report with SVG charts. Plain C99. */
#ifndef TSCHECK_H
#define TSCHECK_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define TSCHECK_API __declspec(dllexport)
#else
#define TSCHECK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TsCheck TsCheck;

typedef struct TsCheckOptions {
  int32_t dvb;             /* non-zero: a PCR at least every 40 ms instead of 100 ms */
  int32_t ac3_buffer_size; /* bytes of an AC-3 stream's main buffer B_n; 0 for 2592 (ATSC A/52 Annex A) */
} TsCheckOptions;

typedef struct TsCheckIndicator {
  const char *name;     /* "TS_sync_loss", "PAT_error_2", ... */
  int32_t priority;     /* 1 or 2 */
  int64_t count;        /* 0 when the check passed */
  int64_t first_packet; /* number of the packet of the first occurrence, -1 if none */
  double first_time;    /* seconds from the first packet, -1 if none or unknown */
  int32_t pid;          /* PID of the first occurrence, -1 if none or not a PID's */
} TsCheckIndicator;

typedef struct TsCheckBuffer {
  int32_t pid;             /* the elementary stream's PID; the PMT PID for TBsys and Bsys */
  const char *name;        /* "TB", "MB", "EB", "B", "TBsys", "Bsys" */
  int64_t size;            /* bytes */
  double peak;             /* bytes */
  int64_t overflows;       /* times the level rose above the size */
  int64_t underflows;      /* access units not complete at their decoding time */
  double first_event_time; /* seconds, -1 if none */
  int64_t first_event_packet;
} TsCheckBuffer;

/* Called while a file is read; a non-zero answer stops the reading. */
typedef int32_t (*TsCheckProgress)(int64_t bytes_done, int64_t bytes_total, void *user);

TSCHECK_API TsCheck *tscheck_new(const TsCheckOptions *options); /* NULL options: the defaults */
TSCHECK_API void tscheck_free(TsCheck *check);
/* Streaming use: any number of feeds of any size, then one finish. */
TSCHECK_API void tscheck_feed(TsCheck *check, const uint8_t *data, size_t size);
TSCHECK_API void tscheck_finish(TsCheck *check);
/* Reads and checks a whole file (then finishes). Returns 0, -1 when the file cannot be opened or
 * read (errno tells why; EIO when it was cut shorter while being read), 1 when progress stopped it. */
TSCHECK_API int32_t tscheck_file(TsCheck *check, const char *path, TsCheckProgress progress, void *user);

/* Results, valid after finish. */
TSCHECK_API int32_t tscheck_passed(const TsCheck *check);
TSCHECK_API int32_t tscheck_indicator_count(void);
TSCHECK_API int32_t tscheck_indicator(const TsCheck *check, int32_t index, TsCheckIndicator *out);
TSCHECK_API int32_t tscheck_buffer_count(const TsCheck *check);
TSCHECK_API int32_t tscheck_buffer(const TsCheck *check, int32_t index, TsCheckBuffer *out);
TSCHECK_API double tscheck_transport_rate(const TsCheck *check); /* bit/s from the PCRs, 0 if none */
TSCHECK_API double tscheck_pcr_jitter_ns(const TsCheck *check);  /* largest PCR distance from its line */
TSCHECK_API int64_t tscheck_packets(const TsCheck *check);

/* Texts, from malloc; release each with tscheck_free_text. `name` labels the stream. */
TSCHECK_API char *tscheck_table(const TsCheck *check, const char *name); /* the pass/fail table */
TSCHECK_API char *tscheck_json(const TsCheck *check, const char *name);
TSCHECK_API char *tscheck_html(const TsCheck *check, const char *name);
/* The report's charts one by one, as SVG documents. */
TSCHECK_API int32_t tscheck_chart_count(const TsCheck *check);
TSCHECK_API char *tscheck_chart_svg(const TsCheck *check, int32_t index);
TSCHECK_API void tscheck_free_text(char *text);

/* After a multiplexer run: checks the stream at `stream_path` and writes NAME-check.html and
 * NAME-check.txt (the table) beside it, NAME being the stream's path without its extension. The table
 * is also returned in *table when table is not NULL (release with tscheck_free_text). Returns 1 when
 * every check passed, 0 when one failed, -1 when the stream cannot be read, -2 when a report cannot
 * be written (errno tells why). */
TSCHECK_API int32_t tscheck_check_beside(const char *stream_path, const TsCheckOptions *options, char **table);

#ifdef __cplusplus
}
#endif

#endif /* TSCHECK_H */
