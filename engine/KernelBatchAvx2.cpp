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
  const __m256d c =
      _mm256_add_pd(_mm256_mul_pd(w, _mm256_load_pd(tables.differenceWide + r * kStride + 4 * G)),
                    _mm256_load_pd(tables.phaseWide + r * kStride + 4 * G));
  const __m256d rounded = _mm256_cvtps_pd(_mm256_cvtpd_ps(c));
  const __m128 v =
      G < 3 ? _mm_loadu_ps(window + 4 * G)
            : _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + 12)));
  return _mm256_mul_pd(rounded, _mm256_cvtps_pd(v));
}

inline __m256d Step(__m256d sum, __m256d tap) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap, sum)));
}

// Turns t[k] (output k's terms for taps 4G .. 4G + 3) into tap[i] (lane k for
// output k); the last group has two taps.
template <int G>
inline void Transpose(const __m256d* t, __m256d* tap) {
  const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
  const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
  tap[0] = _mm256_permute2f128_pd(a, c, 0x20);
  tap[1] = _mm256_permute2f128_pd(b, d, 0x20);
  if (G == 3) return;
  tap[2] = _mm256_permute2f128_pd(a, c, 0x31);
  tap[3] = _mm256_permute2f128_pd(b, d, 0x31);
}

template <int G>
inline void Group(const Tables& tables, const Job& job, const int32_t* first, const int32_t* row,
                  const double* weight, __m256d* tap) {
  __m256d t[4];
  for (int k = 0; k < 4; ++k)
    t[k] = Terms<G>(tables, row[k], _mm256_set1_pd(weight[k]), job.block + first[k]);
  Transpose<G>(t, tap + 4 * G);
}

// All 14 taps of four outputs, lane k for output k.
inline void Quad(const Tables& tables, const Job& job, int32_t m, __m256d* tap) {
  alignas(32) int32_t first[4], row[4];
  alignas(32) double weight[4];
  Positions(job, m, first, row, weight);
  Group<0>(tables, job, first, row, weight, tap);
  Group<1>(tables, job, first, row, weight, tap);
  Group<2>(tables, job, first, row, weight, tap);
  Group<3>(tables, job, first, row, weight, tap);
}

// Q quads of outputs from output m on; their sums run side by side, so the
// latency of each sum's add and two conversions per tap is hidden.
template <int Q>
inline void Quads(const Tables& tables, const Job& job, int32_t m, float* out) {
  __m256d tap[Q][14];
  for (int q = 0; q < Q; ++q) Quad(tables, job, m + 4 * q, tap[q]);
  __m256d sum[Q];
  for (int q = 0; q < Q; ++q) sum[q] = _mm256_setzero_pd();
  for (int i = 0; i < 14; ++i)
    for (int q = 0; q < Q; ++q) sum[q] = Step(sum[q], tap[q][i]);
  for (int q = 0; q < Q; ++q) _mm_storeu_ps(out + 4 * q, _mm256_cvtpd_ps(sum[q]));
}

}  // namespace

constexpr int kQuads = 4;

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
void RunAvx2(const Tables& tables, const Job& job) {
  RunScalar(tables, job);
}
}  // namespace kernel_batch

#endif
