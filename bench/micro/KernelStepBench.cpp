// The step the kernel's rules impose on every dot-product term: the sum
// widened to double, the exact term added, the result rounded to single. Eight
// independent sums per round on each path's widest vectors, so throughput and
// not latency is measured; the result, in cycles per output and tap, times 14
// taps is the floor of each kernel path's sums (see README, Performance).
//
// Counters: cycles/term (core cycles per output and tap).
//
// KernelPort/: twelve independent AVX2 steps per round, alone and each beside
// one other instruction (widening from memory, lane-crossing permute or insert,
// in-lane unpack, multiply, blend, store). Counters: cycles/step.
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

#if defined(VQ_STEP_X86)
// The instruction mix behind the kernels' floors (bench/README.md): twelve
// independent AVX2 sum steps (add, round to single, widen) per round, alone
// and with one other instruction beside each step; cycles per step show what
// shares the steps' pipe. Registers 0-11 hold the sums, 12-15 the rest.
#define VQ_STEP(i)                                                              \
  "vaddpd %%ymm15, %%ymm" #i ", %%ymm" #i "\n\tvcvtpd2ps %%ymm" #i ", %%xmm" #i \
  "\n\tvcvtps2pd %%xmm" #i ", %%ymm" #i "\n\t"
#define VQ_TWELVE(X) \
  X(0, 12)           \
  X(1, 13)           \
  X(2, 12) X(3, 13) X(4, 12) X(5, 13) X(6, 12) X(7, 13) X(8, 12) X(9, 13) X(10, 12) X(11, 13)
#define VQ_PORT(name, extra)                                                                  \
  __attribute__((target("avx2"))) int Port##name(long iters) {                                \
    alignas(64) float buffer[64] = {};                                                        \
    for (long n = 0; n < iters; ++n)                                                          \
      asm volatile(VQ_TWELVE(extra)::"r"(buffer)                                              \
                   : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",  \
                     "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory"); \
    return 12;                                                                                \
  }
#define VQ_ALONE(i, j) VQ_STEP(i)
#define VQ_WIDEN4(i, j) VQ_STEP(i) "vcvtps2pd 16(%0), %%ymm" #j "\n\t"
#define VQ_WIDEN2(i, j) VQ_STEP(i) "vcvtps2pd 8(%0), %%xmm" #j "\n\t"
#define VQ_WIDEN4X4(i, j)             \
  VQ_STEP(i)                          \
  "vcvtps2pd 16(%0), %%ymm" #j        \
  "\n\tvcvtps2pd 32(%0), %%ymm14\n\t" \
  "vcvtps2pd 48(%0), %%ymm" #j "\n\tvcvtps2pd 64(%0), %%ymm14\n\t"
#define VQ_WIDEN2X4(i, j)             \
  VQ_STEP(i)                          \
  "vcvtps2pd 8(%0), %%xmm" #j         \
  "\n\tvcvtps2pd 24(%0), %%xmm14\n\t" \
  "vcvtps2pd 40(%0), %%xmm" #j "\n\tvcvtps2pd 56(%0), %%xmm14\n\t"
#define VQ_PERMUTE(i, j) VQ_STEP(i) "vperm2f128 $0x21, %%ymm15, %%ymm14, %%ymm" #j "\n\t"
#define VQ_INSERT(i, j) VQ_STEP(i) "vinsertf128 $1, %%xmm14, %%ymm15, %%ymm" #j "\n\t"
#define VQ_UNPACK(i, j) VQ_STEP(i) "vunpcklpd %%ymm14, %%ymm15, %%ymm" #j "\n\t"
#define VQ_MULTIPLY(i, j) VQ_STEP(i) "vmulpd %%ymm14, %%ymm15, %%ymm" #j "\n\t"
#define VQ_BLEND(i, j) VQ_STEP(i) "vblendpd $5, %%ymm14, %%ymm15, %%ymm" #j "\n\t"
#define VQ_STORE(i, j) VQ_STEP(i) "vmovaps %%ymm14, 64(%0)\n\t"
VQ_PORT(Alone, VQ_ALONE)
VQ_PORT(Widen4, VQ_WIDEN4)
VQ_PORT(Widen2, VQ_WIDEN2)
VQ_PORT(Widen4x4, VQ_WIDEN4X4)
VQ_PORT(Widen2x4, VQ_WIDEN2X4)
VQ_PORT(Permute, VQ_PERMUTE)
VQ_PORT(Insert, VQ_INSERT)
VQ_PORT(Unpack, VQ_UNPACK)
VQ_PORT(Multiply, VQ_MULTIPLY)
VQ_PORT(Blend, VQ_BLEND)
VQ_PORT(Store, VQ_STORE)

void BM_KernelPort(benchmark::State& state, StepKernel kernel) {
  const long iters = 1 << 14;
  int steps = 1;
  for (auto _ : state) steps = kernel(iters);
  const double n = static_cast<double>(state.iterations()) * iters * steps;
  const double hz = MeasureCoreCyclesPerSecond();
  if (hz > 0)
    state.counters["cycles/step"] =
        benchmark::Counter(n / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["GHz"] = hz / 1e9;
  state.SetLabel(CpuModelName());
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
  if (__builtin_cpu_supports("avx2")) {
    const struct {
      const char* name;
      StepKernel kernel;
    } ports[] = {{"step", PortAlone},
                 {"step+widen4", PortWiden4},
                 {"step+widen2", PortWiden2},
                 {"step+4widen4", PortWiden4x4},
                 {"step+4widen2", PortWiden2x4},
                 {"step+permute", PortPermute},
                 {"step+insert", PortInsert},
                 {"step+unpack", PortUnpack},
                 {"step+multiply", PortMultiply},
                 {"step+blend", PortBlend},
                 {"step+store", PortStore}};
    for (const auto& p : ports)
      benchmark::RegisterBenchmark((std::string("KernelPort/") + p.name).c_str(), BM_KernelPort,
                                   p.kernel);
  }
#endif
  return 0;
}();

}  // namespace
