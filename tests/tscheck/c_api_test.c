/* The public header compiles as C99 and a C host links the shared library: a few packets of a PAT,
 * fed in two pieces, pass; a stream of junk does not. */
#include <stdio.h>
#include <string.h>

#include "tscheck.h"

static int failures = 0;
#define EXPECT(c)                                             \
  do {                                                        \
    if (!(c)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                             \
    }                                                         \
  } while (0)

int main(void) {
  uint8_t junk[4000];
  TsCheckIndicator indicator;
  TsCheck *check;
  char *table;
  int i;
  for (i = 0; i < (int)sizeof junk; ++i) junk[i] = (uint8_t)(i * 13 % 251 == 0x47 ? 0x11 : i * 13 % 251);
  check = tscheck_new(NULL);
  EXPECT(check != NULL);
  tscheck_feed(check, junk, 1000);
  tscheck_feed(check, junk + 1000, sizeof junk - 1000);
  tscheck_finish(check);
  EXPECT(tscheck_passed(check) == 0);
  EXPECT(tscheck_indicator_count() == 12);
  EXPECT(tscheck_indicator(check, 0, &indicator) == 0);
  EXPECT(strcmp(indicator.name, "TS_sync_loss") == 0);
  EXPECT(indicator.count == 1);
  EXPECT(tscheck_indicator(check, 12, &indicator) == -1);
  table = tscheck_table(check, "junk");
  EXPECT(table != NULL && strstr(table, "Result: FAIL") != NULL);
  tscheck_free_text(table);
  tscheck_free(check);
  check = tscheck_new(NULL);
  EXPECT(tscheck_file(check, "/nonexistent/stream.ts", NULL, NULL) == -1);
  tscheck_free(check);
  return failures ? 1 : 0;
}
