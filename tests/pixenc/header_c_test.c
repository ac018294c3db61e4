/* The public header compiles as C99 and a C host links the shared library. */
#include "pixenc.h"

#include <stdio.h>

int main(void) {
  MPG_PARMS parms = {0, 0};
  int32_t width = 0, height = 0;
  if (sizeof(MPG_PARMS) != 8) {
    printf("MPG_PARMS is %u bytes\n", (unsigned)sizeof parms);
    return 1;
  }
  if (MPGStreamFrameSize(&width, &height)) return 1; /* no stream open */
  if (!MPGStreamIsReady()) return 1;
  return 0;
}
