// Four outputs per vector of double lanes, four vectors in flight. The terms
// are formed per output across taps (tables held as doubles), then turned so
// that each lane carries one output's sum. Built with the AVX2 options; uses
// intrinsics only, so no shared inline code is compiled for this instruction
// set.
#include "KernelBatch.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace kernel_batch {
namespace {

// Positions of four outputs: window starts, phase rows and weights.
inline void Positions(const Job& job, int32_t m, int32_t* first, int32_t* row, double* weight) {
  const __m128i index = _mm_add_epi32(_mm_set1_epi32(m), _mm_setr_epi32(0, 1, 2, 3));
  const __m128 x = _mm256_cvtpd_ps(_mm256_add_pd(
      _mm256_mul_pd(_mm256_cvtepi32_pd(index), _mm256_set1_pd(static_cast<double>(job.step))),
      _mm256_set1_pd(static_cast<double>(job.carry))));
  const __m128i n = _mm_cvttps_epi32(x);
  const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
  const __m128 p = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(20.0), _mm256_cvtps_pd(f)));
  const __m128i r = _mm_cvttps_epi32(p);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_sub_epi32(n, _mm_set1_epi32(6)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row), r);
  _mm256_storeu_pd(weight, _mm256_cvtps_pd(_mm_sub_ps(p, _mm_cvtepi32_ps(r))));
}

// Terms c[i] * window[i] of one output for taps 4G .. 4G + 3 (taps 14 and 15
// are zero): the coefficient rounded to single, the product exact.
template <int G>
inline __m256d Terms(const Tables& tables, int32_t r, __m256d w, const float* window) {
  const __m256d c = _mm256_add_pd(_mm256_mul_pd(w, _mm256_load_pd(tables.differenceWide + r * kStride + 4 * G)),
                                  _mm256_load_pd(tables.phaseWide + r * kStride + 4 * G));
  const __m256d rounded = _mm256_cvtps_pd(_mm256_cvtpd_ps(c));
  const __m128 v = G < 3 ? _mm_loadu_ps(window + 4 * G)
                         : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(window + 12)));
  return _mm256_mul_pd(rounded, _mm256_cvtps_pd(v));
}

// Four outputs' sums over one group of taps: the terms of output k for taps
// 4G .. 4G + 3 in t[k]; the last group has two taps.
template <int G>
inline __m256d Accumulate(__m256d sum, const __m256d* t) {
  const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
  const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
  const __m256d tap0 = _mm256_permute2f128_pd(a, c, 0x20);
  const __m256d tap1 = _mm256_permute2f128_pd(b, d, 0x20);
  sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap0, sum)));
  sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap1, sum)));
  if (G == 3) return sum;
  const __m256d tap2 = _mm256_permute2f128_pd(a, c, 0x31);
  const __m256d tap3 = _mm256_permute2f128_pd(b, d, 0x31);
  sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap2, sum)));
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap3, sum)));
}

// One group of taps for Q quads of outputs.
template <int G, int Q>
inline void Group(const Tables& tables, const Job& job, const int32_t* first, const int32_t* row,
                  const double* weight, __m256d* sum) {
  for (int q = 0; q < Q; ++q) {
    __m256d t[4];
    for (int k = 0; k < 4; ++k) {
      const int o = 4 * q + k;
      t[k] = Terms<G>(tables, row[o], _mm256_set1_pd(weight[o]), job.block + first[o]);
    }
    sum[q] = Accumulate<G>(sum[q], t);
  }
}

// Q quads of outputs from output m on, stored at out.
template <int Q>
inline void Quads(const Tables& tables, const Job& job, int32_t m, float* out) {
  alignas(32) int32_t first[4 * Q], row[4 * Q];
  alignas(32) double weight[4 * Q];
  for (int q = 0; q < Q; ++q) Positions(job, m + 4 * q, first + 4 * q, row + 4 * q, weight + 4 * q);
  __m256d sum[Q];
  for (int q = 0; q < Q; ++q) sum[q] = _mm256_setzero_pd();
  Group<0, Q>(tables, job, first, row, weight, sum);
  Group<1, Q>(tables, job, first, row, weight, sum);
  Group<2, Q>(tables, job, first, row, weight, sum);
  Group<3, Q>(tables, job, first, row, weight, sum);
  for (int q = 0; q < Q; ++q) _mm_storeu_ps(out + 4 * q, _mm256_cvtpd_ps(sum[q]));
}

}  // namespace

// kQuads groups of four outputs per pass: independent sums hide the latency
// of each sum's add and two conversions per tap.
constexpr int kQuads = 2;

void RunAvx2(const Tables& tables, const Job& job) {
  int32_t j = 0;
  for (; j + 4 * kQuads <= job.count; j += 4 * kQuads)
    Quads<kQuads>(tables, job, job.firstOutput + j, job.out + j);
  for (; j + 4 <= job.count; j += 4) Quads<1>(tables, job, job.firstOutput + j, job.out + j);
  if (j < job.count) {
    const Job rest{job.block, job.firstOutput + j, job.count - j, job.step, job.carry, job.out + j};
    RunScalar(tables, rest);
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx2(const Tables& tables, const Job& job) { RunScalar(tables, job); }
}  // namespace kernel_batch

#endif
