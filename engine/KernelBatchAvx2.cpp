// Four outputs per vector of double lanes, two vectors in flight. The terms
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

// Terms c[i] * window[i] of one output for taps 4g .. 4g + 3 (taps 14 and 15
// are zero): the coefficient rounded to single, the product exact.
inline __m256d Terms(const Tables& tables, int32_t r, __m256d w, const float* window, int g) {
  const __m256d c = _mm256_add_pd(_mm256_mul_pd(w, _mm256_load_pd(tables.differenceWide + r * kStride + 4 * g)),
                                  _mm256_load_pd(tables.phaseWide + r * kStride + 4 * g));
  const __m256d rounded = _mm256_cvtps_pd(_mm256_cvtpd_ps(c));
  const __m128 v = g < 3 ? _mm_loadu_ps(window + 4 * g)
                         : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(window + 12)));
  return _mm256_mul_pd(rounded, _mm256_cvtps_pd(v));
}

// Four outputs' sums over one group of taps: the terms of output k for taps
// 4g .. 4g + 3 in t[k]; `taps` of them count.
inline __m256d Accumulate(__m256d sum, const __m256d* t, int taps) {
  const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
  const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
  const __m256d tap0 = _mm256_permute2f128_pd(a, c, 0x20);
  const __m256d tap1 = _mm256_permute2f128_pd(b, d, 0x20);
  sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap0, sum)));
  sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap1, sum)));
  if (taps == 2) return sum;
  const __m256d tap2 = _mm256_permute2f128_pd(a, c, 0x31);
  const __m256d tap3 = _mm256_permute2f128_pd(b, d, 0x31);
  sum = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap2, sum)));
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap3, sum)));
}

}  // namespace

void RunAvx2(const Tables& tables, const Job& job) {
  alignas(32) int32_t first[8], row[8];
  alignas(32) double weight[8];
  int32_t j = 0;
  for (; j + 8 <= job.count; j += 8) {
    Positions(job, job.firstOutput + j, first, row, weight);
    Positions(job, job.firstOutput + j + 4, first + 4, row + 4, weight + 4);
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    for (int g = 0; g < 4; ++g) {
      __m256d t[8];
      for (int k = 0; k < 8; ++k)
        t[k] = Terms(tables, row[k], _mm256_set1_pd(weight[k]), job.block + first[k], g);
      const int taps = g < 3 ? 4 : 2;
      lo = Accumulate(lo, t, taps);
      hi = Accumulate(hi, t + 4, taps);
    }
    _mm_storeu_ps(job.out + j, _mm256_cvtpd_ps(lo));
    _mm_storeu_ps(job.out + j + 4, _mm256_cvtpd_ps(hi));
  }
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
