// The header as a strict C++11 compiler sees it: built with -pedantic-errors.
#include "dozororaviv.h"

int dzr_header_cxx11_check() {
  dzr_upsampler* u = nullptr;
  const int32_t status = dzr_upsampler_create(1, &u);
  dzr_upsampler_destroy(u);
  return status == DZR_OK ? 0 : 1;
}
