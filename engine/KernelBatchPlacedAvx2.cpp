// Placed outputs, four per vector of double lanes, four vectors in flight:
// the arithmetic of the AVX2 run path with positions from the caller. Built
// with the AVX2 options; uses intrinsics only, so no shared inline code is
// compiled for this instruction set.
#include "KernelBatchPlaced.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace kernel_batch {
namespace {

// Window starts, phase rows and weights of outputs k .. k + 3.
inline void PlacedPositions(const PlacedJob& job, int32_t k, int32_t* first, int32_t* row,
                            double* weight) {
  const __m128 x = _mm_loadu_ps(job.fraction + k);
  const __m128i n = _mm_cvttps_epi32(x);
  const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
  const __m128 p = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_set1_pd(20.0), _mm256_cvtps_pd(f)));
  const __m128i r = _mm_cvttps_epi32(p);
  const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.index + k));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first),
                   _mm_sub_epi32(_mm_add_epi32(index, n), _mm_set1_epi32(6)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row), r);
  _mm256_storeu_pd(weight, _mm256_cvtps_pd(_mm_sub_ps(p, _mm_cvtepi32_ps(r))));
}

// Terms c[i] * window[i] of one output for taps 4G .. 4G + 3 (taps 14 and 15
// are zero): the coefficient rounded to single, the product exact.
template <int G>
inline __m256d PlacedTerms(const Tables& tables, int32_t r, __m256d w, const float* window) {
  const __m256d c =
      _mm256_add_pd(_mm256_mul_pd(w, _mm256_load_pd(tables.differenceWide + r * kStride + 4 * G)),
                    _mm256_load_pd(tables.phaseWide + r * kStride + 4 * G));
  const __m256d rounded = _mm256_cvtps_pd(_mm256_cvtpd_ps(c));
  const __m128 v =
      G < 3 ? _mm_loadu_ps(window + 4 * G)
            : _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + 12)));
  return _mm256_mul_pd(rounded, _mm256_cvtps_pd(v));
}

inline __m256d PlacedStep(__m256d sum, __m256d tap) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(tap, sum)));
}

// Turns t[k] (output k's terms for taps 4G .. 4G + 3) into tap[i] (lane k for
// output k); the last group has two taps.
template <int G>
inline void PlacedTranspose(const __m256d* t, __m256d* tap) {
  const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
  const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
  tap[0] = _mm256_permute2f128_pd(a, c, 0x20);
  tap[1] = _mm256_permute2f128_pd(b, d, 0x20);
  if (G == 3) return;
  tap[2] = _mm256_permute2f128_pd(a, c, 0x31);
  tap[3] = _mm256_permute2f128_pd(b, d, 0x31);
}

template <int G>
inline void PlacedGroup(const Tables& tables, const PlacedJob& job, const int32_t* first,
                        const int32_t* row, const double* weight, __m256d* tap) {
  __m256d t[4];
  for (int k = 0; k < 4; ++k)
    t[k] = PlacedTerms<G>(tables, row[k], _mm256_set1_pd(weight[k]), job.block + first[k]);
  PlacedTranspose<G>(t, tap + 4 * G);
}

// All 14 taps of outputs k .. k + 3, lane i for output k + i.
inline void PlacedQuad(const Tables& tables, const PlacedJob& job, int32_t k, __m256d* tap) {
  alignas(32) int32_t first[4], row[4];
  alignas(32) double weight[4];
  PlacedPositions(job, k, first, row, weight);
  PlacedGroup<0>(tables, job, first, row, weight, tap);
  PlacedGroup<1>(tables, job, first, row, weight, tap);
  PlacedGroup<2>(tables, job, first, row, weight, tap);
  PlacedGroup<3>(tables, job, first, row, weight, tap);
}

// Q quads of outputs from output k on, their sums side by side.
template <int Q>
inline void PlacedQuads(const Tables& tables, const PlacedJob& job, int32_t k) {
  __m256d tap[Q][14];
  for (int q = 0; q < Q; ++q) PlacedQuad(tables, job, k + 4 * q, tap[q]);
  __m256d sum[Q];
  for (int q = 0; q < Q; ++q) sum[q] = _mm256_setzero_pd();
  for (int i = 0; i < 14; ++i)
    for (int q = 0; q < Q; ++q) sum[q] = PlacedStep(sum[q], tap[q][i]);
  for (int q = 0; q < Q; ++q) _mm_storeu_ps(job.out + k + 4 * q, _mm256_cvtpd_ps(sum[q]));
}

constexpr int kPlacedQuads = 4;

}  // namespace

void RunPlacedAvx2(const Tables& tables, const PlacedJob& job) {
  int32_t j = 0;
  for (; j + 4 * kPlacedQuads <= job.count; j += 4 * kPlacedQuads)
    PlacedQuads<kPlacedQuads>(tables, job, j);
  for (; j + 4 <= job.count; j += 4) PlacedQuads<1>(tables, job, j);
  if (j < job.count) {
    const PlacedJob rest{job.block, job.index + j, job.fraction + j, job.count - j, job.out + j};
    RunPlacedScalar(tables, rest);
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunPlacedAvx2(const Tables& tables, const PlacedJob& job) {
  RunPlacedScalar(tables, job);
}
}  // namespace kernel_batch

#endif
