#include "PeakFlops.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VQ_PEAK_X86 1
#endif

namespace {

// Kept opaque to the optimiser: a multiplier of 1 and an addend of 0 keep every
// chain's value unchanged without the compiler being able to fold them away.
volatile float gOne = 1.0f;
volatile float gZero = 0.0f;
volatile float gSink = 0.0f;

constexpr int kChains = 12;  // per operation: enough to cover latency on two ports

// Each kernel runs `iters` rounds of kChains multiplies and kChains adds and returns
// the lanes per register.
using PeakKernel = int (*)(long iters);

#if defined(VQ_PEAK_X86)
__attribute__((target("avx512f"))) int PeakAvx512(long iters) {
  const __m512 m = _mm512_set1_ps(gOne);
  const __m512 a = _mm512_set1_ps(gZero);
  __m512 p[kChains];
  __m512 s[kChains];
  for (int i = 0; i < kChains; ++i) p[i] = s[i] = _mm512_set1_ps(1.0f + i);
  for (long n = 0; n < iters; ++n) {
    for (int i = 0; i < kChains; ++i) {
      p[i] = _mm512_mul_ps(p[i], m);
      s[i] = _mm512_add_ps(s[i], a);
    }
  }
  __m512 t = _mm512_setzero_ps();
  for (int i = 0; i < kChains; ++i) t = _mm512_add_ps(t, _mm512_add_ps(p[i], s[i]));
  float out[16];
  _mm512_storeu_ps(out, t);
  gSink = out[0];
  return 16;
}

__attribute__((target("avx"))) int PeakAvx(long iters) {
  const __m256 m = _mm256_set1_ps(gOne);
  const __m256 a = _mm256_set1_ps(gZero);
  __m256 p[kChains];
  __m256 s[kChains];
  for (int i = 0; i < kChains; ++i) p[i] = s[i] = _mm256_set1_ps(1.0f + i);
  for (long n = 0; n < iters; ++n) {
    for (int i = 0; i < kChains; ++i) {
      p[i] = _mm256_mul_ps(p[i], m);
      s[i] = _mm256_add_ps(s[i], a);
    }
  }
  __m256 t = _mm256_setzero_ps();
  for (int i = 0; i < kChains; ++i) t = _mm256_add_ps(t, _mm256_add_ps(p[i], s[i]));
  float out[8];
  _mm256_storeu_ps(out, t);
  gSink = out[0];
  return 8;
}

int PeakSse2(long iters) {
  const __m128 m = _mm_set1_ps(gOne);
  const __m128 a = _mm_set1_ps(gZero);
  __m128 p[kChains];
  __m128 s[kChains];
  for (int i = 0; i < kChains; ++i) p[i] = s[i] = _mm_set1_ps(1.0f + i);
  for (long n = 0; n < iters; ++n) {
    for (int i = 0; i < kChains; ++i) {
      p[i] = _mm_mul_ps(p[i], m);
      s[i] = _mm_add_ps(s[i], a);
    }
  }
  __m128 t = _mm_setzero_ps();
  for (int i = 0; i < kChains; ++i) t = _mm_add_ps(t, _mm_add_ps(p[i], s[i]));
  float out[4];
  _mm_storeu_ps(out, t);
  gSink = out[0];
  return 4;
}
#endif

int PeakScalar(long iters) {
  const float m = gOne;
  const float a = gZero;
  float p[kChains];
  float s[kChains];
  for (int i = 0; i < kChains; ++i) p[i] = s[i] = 1.0f + i;
  for (long n = 0; n < iters; ++n) {
    for (int i = 0; i < kChains; ++i) {
      p[i] = p[i] * m;
      s[i] = s[i] + a;
    }
  }
  float t = 0.0f;
  for (int i = 0; i < kChains; ++i) t += p[i] + s[i];
  gSink = t;
  return 1;
}

struct Unit {
  PeakKernel kernel;
  const char* name;
};

Unit WidestUnit() {
#if defined(VQ_PEAK_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return {PeakAvx512, "avx512"};
  if (__builtin_cpu_supports("avx")) return {PeakAvx, "avx"};
  if (__builtin_cpu_supports("sse2")) return {PeakSse2, "sse2"};
#endif
  return {PeakScalar, "scalar"};
}

double Measure() {
  using Clock = std::chrono::steady_clock;
  const Unit unit = WidestUnit();
  // Calibrate to about 20 ms per run, then keep the best of several runs.
  long iters = 1 << 12;
  for (;;) {
    const auto t0 = Clock::now();
    unit.kernel(iters);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s > 0.02 || iters > (1L << 40)) break;
    iters *= 2;
  }
  double best = 0.0;
  for (int run = 0; run < 8; ++run) {
    const auto t0 = Clock::now();
    const int lanes = unit.kernel(iters);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rate = static_cast<double>(iters) * kChains * lanes / s;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

double MeasurePeakMultiplyAddsPerSecond() {
  static const double peak = Measure();
  return peak;
}

const char* PeakVectorUnit() { return WidestUnit().name; }
