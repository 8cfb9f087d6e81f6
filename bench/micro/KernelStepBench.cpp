// The step the kernel's rules impose on every dot-product term: the sum
// widened to double, the exact term added, the result rounded to single. Eight
// independent sums per round on each path's widest vectors, so throughput and
// not latency is measured; the result, in cycles per output and tap, times 14
// taps is the floor of each kernel path's sums (see README, Performance).
//
// Counters: cycles/term (core cycles per output and tap).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "PeakFlops.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VQ_STEP_X86 1
// Some compilers' AVX-512 headers trip this warning in their own conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

constexpr int kChains = 8;
volatile double gTerm = 0.0;
volatile double gSink = 0.0;

// Each returns the lanes per vector; iters rounds of kChains steps.
using StepKernel = int (*)(long iters);

int StepScalar(long iters) {
  const double term = gTerm;
  float s[kChains] = {};
  for (long n = 0; n < iters; ++n)
    for (int i = 0; i < kChains; ++i) s[i] = static_cast<float>(static_cast<double>(s[i]) + term);
  double t = 0;
  for (float v : s) t += v;
  gSink = t;
  return 1;
}

#if defined(VQ_STEP_X86)
int StepSse2(long iters) {
  const __m128d term = _mm_set1_pd(gTerm);
  __m128d s[kChains];
  for (int i = 0; i < kChains; ++i) s[i] = _mm_setzero_pd();
  for (long n = 0; n < iters; ++n)
    for (int i = 0; i < kChains; ++i) s[i] = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(term, s[i])));
  __m128d t = _mm_setzero_pd();
  for (int i = 0; i < kChains; ++i) t = _mm_add_pd(t, s[i]);
  gSink = _mm_cvtsd_f64(t);
  return 2;
}

__attribute__((target("avx2"))) int StepAvx2(long iters) {
  const __m256d term = _mm256_set1_pd(gTerm);
  __m256d s[kChains];
  for (int i = 0; i < kChains; ++i) s[i] = _mm256_setzero_pd();
  for (long n = 0; n < iters; ++n)
    for (int i = 0; i < kChains; ++i)
      s[i] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(term, s[i])));
  __m256d t = _mm256_setzero_pd();
  for (int i = 0; i < kChains; ++i) t = _mm256_add_pd(t, s[i]);
  gSink = _mm256_cvtsd_f64(t);
  return 4;
}

__attribute__((target("avx512f"))) int StepAvx512(long iters) {
  const __m512d term = _mm512_set1_pd(gTerm);
  __m512d s[kChains];
  for (int i = 0; i < kChains; ++i) s[i] = _mm512_setzero_pd();
  for (long n = 0; n < iters; ++n)
    for (int i = 0; i < kChains; ++i)
      s[i] = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(term, s[i])));
  __m512d t = _mm512_setzero_pd();
  for (int i = 0; i < kChains; ++i) t = _mm512_add_pd(t, s[i]);
  gSink = _mm512_reduce_add_pd(t);
  return 8;
}
#endif

void BM_KernelStep(benchmark::State& state, StepKernel kernel) {
  const long iters = 1 << 16;
  int lanes = 1;
  for (auto _ : state) lanes = kernel(iters);
  const double terms = static_cast<double>(state.iterations()) * iters * kChains * lanes;
  const double hz = MeasureCoreCyclesPerSecond();
  if (hz > 0)
    state.counters["cycles/term"] =
        benchmark::Counter(terms / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["terms/s"] = benchmark::Counter(terms, benchmark::Counter::kIsRate);
  state.counters["GHz"] = hz / 1e9;
  state.SetLabel(CpuModelName());
}

const int kRegistered = [] {
  benchmark::RegisterBenchmark("KernelStep/scalar", BM_KernelStep, StepScalar);
#if defined(VQ_STEP_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2"))
    benchmark::RegisterBenchmark("KernelStep/sse2", BM_KernelStep, StepSse2);
  if (__builtin_cpu_supports("avx2"))
    benchmark::RegisterBenchmark("KernelStep/avx2", BM_KernelStep, StepAvx2);
  if (__builtin_cpu_supports("avx512f"))
    benchmark::RegisterBenchmark("KernelStep/avx512", BM_KernelStep, StepAvx512);
#endif
  return 0;
}();

}  // namespace
