// Positions of eight outputs with AVX2, for the lane policies built with the
// AVX2 options (AVX2, AVX-512 and the portable model of the AVX-512 lanes):
// from read positions x (singles) and whole-sample offsets base,
// n = trunc(x), p = single(20 * (x - n)) (the single product is the rounded
// exact product), r = trunc(p), w = p - r (exact); the window starts at
// base + n - 6.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

namespace kernel_batch {
namespace {

struct Avx2Place {
  static inline void Place8(__m256 x, __m256i base, int32_t* first, int32_t* row, float* weight) {
    const __m256i n = _mm256_cvttps_epi32(x);
    const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(n));
    const __m256 p = _mm256_mul_ps(_mm256_set1_ps(20.0f), f);
    const __m256i r = _mm256_cvttps_epi32(p);
    _mm256_store_si256(reinterpret_cast<__m256i*>(first),
                       _mm256_sub_epi32(_mm256_add_epi32(base, n), _mm256_set1_epi32(6)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), r);
    _mm256_store_ps(weight, _mm256_sub_ps(p, _mm256_cvtepi32_ps(r)));
  }

  // Outputs m .. m + 7 of a run, each held at last or below (lanes past a run
  // repeat its last output): x = single(m * step + carry) in double, a
  // separate multiply and add as the rules form it, plus the job's shift in
  // single.
  static inline void PlaceRun(const Job& job, int32_t m, int32_t last, int32_t* first, int32_t* row,
                              float* weight) {
    const __m256d step = _mm256_set1_pd(static_cast<double>(job.step));
    const __m256d carry = _mm256_set1_pd(static_cast<double>(job.carry));
    const __m128i end = _mm_set1_epi32(last);
    const __m128i base = _mm_add_epi32(_mm_set1_epi32(m), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i lo = _mm_min_epi32(base, end);
    const __m128i hi = _mm_min_epi32(_mm_add_epi32(base, _mm_set1_epi32(4)), end);
    const __m128 x0 =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(lo), step), carry));
    const __m128 x1 =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(hi), step), carry));
    const __m256 x = _mm256_add_ps(_mm256_insertf128_ps(_mm256_castps128_ps256(x0), x1, 1),
                                   _mm256_set1_ps(job.shift));
    Place8(x, _mm256_setzero_si256(), first, row, weight);
  }

  // Placed outputs j .. j + 7, lanes past the job repeating its last output.
  static inline void PlacePlaced(const PlacedJob& job, int32_t j, int32_t last, int32_t* first,
                                 int32_t* row, float* weight) {
    if (j + 7 <= last) {
      Place8(_mm256_loadu_ps(job.fraction + j),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.index + j)), first, row,
             weight);
      return;
    }
    alignas(32) float x[8];
    alignas(32) int32_t base[8];
    for (int k = 0; k < 8; ++k) {
      const int32_t o = j + k < last ? j + k : last;
      x[k] = job.fraction[o];
      base[k] = job.index[o];
    }
    Place8(_mm256_load_ps(x), _mm256_load_si256(reinterpret_cast<const __m256i*>(base)), first, row,
           weight);
  }
};

}  // namespace
}  // namespace kernel_batch
