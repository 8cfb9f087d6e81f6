/* The header as a strict C99 compiler sees it: built with -pedantic-errors. */
#include "dozororaviv.h"

int dzr_header_c99_check(void) {
  dzr_resampler* r = 0;
  int32_t status = dzr_resampler_create_exact(48000, 44100, 1, &r);
  dzr_resampler_destroy(r);
  return status == DZR_OK ? 0 : 1;
}
