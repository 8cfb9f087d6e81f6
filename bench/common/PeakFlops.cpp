/*
 * Estimates how many multiply-adds and core cycles per second one core reaches by timing small
 * loops whose work per round is known. A request first checks that the CPU has the unit, then
 * picks the kernel with its lane and chain counts, calibrates a run length and turns the fastest
 * run into a rate. The chain counts handed to the timer must match what the kernels execute,
 * because the rate is computed from them and not observed. Every kernel ends in a volatile store,
 * without which the compiler could drop the loop being timed.
 */
#include "PeakFlops.h"

#include <chrono>
#include <initializer_list>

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

// Chains per operation. Enough to cover a 4-cycle latency on two ports needs
// 8; more than the registers hold spills, and the spills' loads and stores
// then measure less than the peak. Two registers hold the constants.
#if defined(__x86_64__)
constexpr int kChains = 7;  // 2 x 7 + 2 = 16 registers
#else
constexpr int kChains = 3;  // 2 x 3 + 2 = 8 registers
#endif
// That is 26 registers, so six stay free.
constexpr int kChainsAvx512 = 12;  // 2 x 12 + 2 of 32 registers

// Each kernel runs `iters` rounds of Chains multiplies and Chains adds.
using PeakKernel = void (*)(long iters);

#if defined(VQ_PEAK_X86)
// The target attribute enables AVX-512 for this function alone, so the rest of the file still runs
// on CPUs without it. Running it on such a CPU would raise an illegal instruction, which is why
// Measure checks Available first.
__attribute__((target("avx512f"))) void PeakAvx512(long iters) {
  const __m512 m = _mm512_set1_ps(gOne);
  const __m512 a = _mm512_set1_ps(gZero);
  __m512 p[kChainsAvx512];
  __m512 s[kChainsAvx512];
  // Different start values, 1 to 12, keep the chains from being identical, so the compiler cannot
  // merge them into one.
  for (int i = 0; i < kChainsAvx512; ++i) p[i] = s[i] = _mm512_set1_ps(1.0f + i);
  for (long n = 0; n < iters; ++n) {
    for (int i = 0; i < kChainsAvx512; ++i) {
      // Each chain waits for its own previous result while the other chains fill the execution
      // ports in the meantime.
      p[i] = _mm512_mul_ps(p[i], m);
      s[i] = _mm512_add_ps(s[i], a);
    }
  }
  __m512 t = _mm512_setzero_ps();
  // Summing all chains makes each of them count towards the stored value. Lane 0 ends as 2 x (1 +
  // ... + 12) = 156.
  for (int i = 0; i < kChainsAvx512; ++i) t = _mm512_add_ps(t, _mm512_add_ps(p[i], s[i]));
  float out[16];
  _mm512_storeu_ps(out, t);
  gSink = out[0];
}

__attribute__((target("avx"))) void PeakAvx(long iters) {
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
}

void PeakSse2(long iters) {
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
}
#endif

void PeakScalar(long iters) {
#if defined(VQ_PEAK_X86)
  // Scalar instructions on vector registers, so that the compiler neither
  // packs the chains into vectors nor keeps them in memory.
  const __m128 m = _mm_set_ss(gOne);
  const __m128 a = _mm_set_ss(gZero);
  __m128 p[kChains];
  __m128 s[kChains];
  for (int i = 0; i < kChains; ++i) p[i] = s[i] = _mm_set_ss(1.0f + i);
  for (long n = 0; n < iters; ++n) {
    for (int i = 0; i < kChains; ++i) {
      p[i] = _mm_mul_ss(p[i], m);
      s[i] = _mm_add_ss(s[i], a);
    }
  }
  __m128 t = _mm_setzero_ps();
  for (int i = 0; i < kChains; ++i) t = _mm_add_ss(t, _mm_add_ss(p[i], s[i]));
  gSink = _mm_cvtss_f32(t);
#else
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
#endif
}

// One round performs lanes x chains multiply-adds: on x86-64 that is 8 x 7 = 56 for AVX and 16 x
// 12 = 192 for AVX-512.
struct Unit {
  PeakKernel kernel;
  int lanes;
  int chains;
};

bool Available(PeakUnit unit) {
#if defined(VQ_PEAK_X86)
  // Fills the CPU data that __builtin_cpu_supports reads; needed if this runs before static
  // constructors have, and harmless when repeated.
  __builtin_cpu_init();
  switch (unit) {
    case PeakUnit::Scalar: return true;
    case PeakUnit::Sse2: return __builtin_cpu_supports("sse2");
    case PeakUnit::Avx: return __builtin_cpu_supports("avx");
    case PeakUnit::Avx512: return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return unit == PeakUnit::Scalar;
#endif
}

// Off x86 the default branch serves every unit, so a caller must check Available first or it would
// get scalar figures under another name.
Unit UnitOf(PeakUnit unit) {
  switch (unit) {
#if defined(VQ_PEAK_X86)
    case PeakUnit::Avx512: return {PeakAvx512, 16, kChainsAvx512};
    case PeakUnit::Avx: return {PeakAvx, 8, kChains};
    case PeakUnit::Sse2: return {PeakSse2, 4, kChains};
#endif
    default: return {PeakScalar, 1, kChains};
  }
}

using Clock = std::chrono::steady_clock;

// Calibrates to about 20 ms per run, then keeps the best of several runs.
template <typename Run>
double BestRate(Run run, double perIter) {
  // Doubling from 4096 rounds: if those take 10 us, eleven doublings give 8388608 rounds and 20.48
  // ms, the first run above the limit. Longer runs make the clock's resolution and the call
  // overhead negligible.
  long iters = 1 << 12;
  for (;;) {
    const auto t0 = Clock::now();
    run(iters);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s > 0.02 || iters > (1L << 40)) break;
    iters *= 2;
  }
  double best = 0.0;
  for (int r = 0; r < 8; ++r) {
    const auto t0 = Clock::now();
    run(iters);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rate = static_cast<double>(iters) * perIter / s;
    // Interruptions and a low clock can only slow a run down, so the fastest one is closest to the
    // peak; an average would be pulled below it.
    if (rate > best) best = rate;
  }
  return best;
}

double Measure(PeakUnit which) {
  if (!Available(which)) return 0.0;
  const Unit unit = UnitOf(which);
  return BestRate(unit.kernel, static_cast<double>(unit.chains) * unit.lanes);
}

#if defined(VQ_PEAK_X86)
// Eight dependent adds per round.
void AddChain(long iters) {
  long x = 0;
  // Every add needs the result of the one before, so the adds cannot overlap. The volatile asm
  // stops the compiler from folding them into one addition, and eight per round let the loop
  // counter run alongside the chain.
  for (long n = 0; n < iters; ++n)
    asm volatile(
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
        : "+r"(x));
  gSink = static_cast<float>(x);
}
#endif

}  // namespace

double MeasurePeakMultiplyAddsPerSecond(PeakUnit unit) {
  // Negative means not measured yet. A missing unit stores 0, which counts as measured and is not
  // tried again. The index is the enumerator's value, so a new unit needs a further entry here.
  static double cache[4] = {-1.0, -1.0, -1.0, -1.0};
  double& v = cache[static_cast<int>(unit)];
  if (v < 0.0) v = Measure(unit);
  return v;
}

bool PeakUnitAvailable(PeakUnit unit) {
  return Available(unit);
}

PeakUnit WidestPeakUnit() {
  // The order matters: the first available unit wins, so the list must run from widest to
  // narrowest.
  for (PeakUnit u : {PeakUnit::Avx512, PeakUnit::Avx, PeakUnit::Sse2})
    if (Available(u)) return u;
  return PeakUnit::Scalar;
}

double MeasurePeakMultiplyAddsPerSecond() {
  return MeasurePeakMultiplyAddsPerSecond(WidestPeakUnit());
}

const char* PeakUnitName(PeakUnit unit) {
  switch (unit) {
    case PeakUnit::Scalar: return "scalar";
    case PeakUnit::Sse2: return "sse2";
    case PeakUnit::Avx: return "avx";
    case PeakUnit::Avx512: return "avx512";
  }
  return "unknown";
}

const char* PeakVectorUnit() {
  return PeakUnitName(WidestPeakUnit());
}

double MeasureCoreCyclesPerSecond() {
#if defined(VQ_PEAK_X86)
  // Eight adds per round at one cycle each make the add rate equal to the clock rate.
  static const double hz = BestRate(AddChain, 8.0);
  return hz;
#else
  return 0.0;
#endif
}
