/* A C99 program of a library user: converts one second of a tone from 48000
 * to 44100 frames per second and checks what it gets. */
#include <dozororaviv.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  enum { kFrames = 48000 };
  static float in[kFrames];
  for (int i = 0; i < kFrames; ++i) in[i] = (float)sin(2.0 * 3.14159265358979 * 1000.0 * i / 48000.0);
  dzr_resampler* r = NULL;
  int32_t status = dzr_resampler_create_exact(48000, 44100, 1, &r);
  if (status != DZR_OK) return fprintf(stderr, "%s\n", dzr_status_message(status)), 1;
  const int64_t capacity = dzr_output_length(kFrames, 48000, 44100);
  float* out = malloc(sizeof(float) * (size_t)capacity);
  int64_t n = 0, tail = 0;
  status = dzr_resampler_process_interleaved(r, in, kFrames, out, capacity, &n);
  if (status == DZR_OK)
    status = dzr_resampler_flush_interleaved(r, out + n, capacity - n, &tail);
  dzr_resampler_destroy(r);
  if (status != DZR_OK) return fprintf(stderr, "%s\n", dzr_status_name(status)), 1;
  double peak = 0.0;
  for (int64_t i = 100; i < n + tail - 100; ++i) peak = fmax(peak, fabs(out[i]));
  free(out);
  printf("libdozororaviv %s: %lld frames, peak %.3f\n", dzr_version(), (long long)(n + tail), peak);
  return (n + tail == 44100 && fabs(peak - 1.0) < 0.01) ? 0 : 1;
}
