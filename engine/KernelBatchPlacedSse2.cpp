// Placed outputs, two per pair of double lanes, two pairs in flight: the
// arithmetic of the SSE2 run path with positions from the caller.
#include "KernelBatchPlaced.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace kernel_batch {
namespace {

// Coefficients of one output, all 16 padded taps, w * difference + row in
// double, rounded once.
inline void PlacedCoefficients(const Tables& tables, int32_t r, float weight, float* c) {
  const float* diff = tables.difference + r * kStride;
  const float* row = tables.phase + r * kStride;
  const __m128d w = _mm_set1_pd(static_cast<double>(weight));
  for (int i = 0; i < kStride; i += 4) {
    const __m128 d4 = _mm_loadu_ps(diff + i);
    const __m128 r4 = _mm_loadu_ps(row + i);
    const __m128d lo = _mm_add_pd(_mm_mul_pd(w, _mm_cvtps_pd(d4)), _mm_cvtps_pd(r4));
    const __m128d hi = _mm_add_pd(_mm_mul_pd(w, _mm_cvtps_pd(_mm_movehl_ps(d4, d4))),
                                  _mm_cvtps_pd(_mm_movehl_ps(r4, r4)));
    _mm_storeu_ps(c + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
  }
}

// sum = single(c * w + sum) for both outputs of a pair (the low two floats).
inline __m128d PlacedTerm(__m128d sum, __m128 c, __m128 w) {
  const __m128d s = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(c), _mm_cvtps_pd(w)), sum);
  return _mm_cvtps_pd(_mm_cvtpd_ps(s));
}

inline __m128d PlacedFourTerms(__m128d sum, __m128 ca, __m128 cb, __m128 wa, __m128 wb) {
  const __m128 c01 = _mm_unpacklo_ps(ca, cb), w01 = _mm_unpacklo_ps(wa, wb);
  const __m128 c23 = _mm_unpackhi_ps(ca, cb), w23 = _mm_unpackhi_ps(wa, wb);
  sum = PlacedTerm(sum, c01, w01);
  sum = PlacedTerm(sum, _mm_movehl_ps(c01, c01), _mm_movehl_ps(w01, w01));
  sum = PlacedTerm(sum, c23, w23);
  return PlacedTerm(sum, _mm_movehl_ps(c23, c23), _mm_movehl_ps(w23, w23));
}

inline __m128 PlacedLoadTwo(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The dot products of a pair over its 14 taps; windows are read in place and
// never beyond tap 13.
inline __m128d PlacedPairDot(const float* ca, const float* cb, const float* wa, const float* wb) {
  __m128d sum = _mm_setzero_pd();
  for (int i = 0; i < 12; i += 4)
    sum = PlacedFourTerms(sum, _mm_loadu_ps(ca + i), _mm_loadu_ps(cb + i), _mm_loadu_ps(wa + i),
                          _mm_loadu_ps(wb + i));
  const __m128 c = _mm_unpacklo_ps(PlacedLoadTwo(ca + 12), PlacedLoadTwo(cb + 12));
  const __m128 w = _mm_unpacklo_ps(PlacedLoadTwo(wa + 12), PlacedLoadTwo(wb + 12));
  sum = PlacedTerm(sum, c, w);
  return PlacedTerm(sum, _mm_movehl_ps(c, c), _mm_movehl_ps(w, w));
}

inline void PlacedStorePair(float* out, __m128d sum) {
  _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(sum));
}

}  // namespace

void RunPlacedSse2(const Tables& tables, const PlacedJob& job) {
  alignas(16) float c[4][kStride];
  const float* w[4];
  int32_t j = 0;
  for (; j + 4 <= job.count; j += 4) {
    for (int k = 0; k < 4; ++k) {
      const float x = job.fraction[j + k];
      const int32_t n = _mm_cvttss_si32(_mm_set_ss(x));
      const float p = static_cast<float>(20.0 * static_cast<double>(x - static_cast<float>(n)));
      const int32_t r = _mm_cvttss_si32(_mm_set_ss(p));
      PlacedCoefficients(tables, r, p - static_cast<float>(r), c[k]);
      w[k] = job.block + job.index[j + k] + (n - 6);
    }
    PlacedStorePair(job.out + j, PlacedPairDot(c[0], c[1], w[0], w[1]));
    PlacedStorePair(job.out + j + 2, PlacedPairDot(c[2], c[3], w[2], w[3]));
  }
  if (j < job.count) {
    const PlacedJob rest{job.block, job.index + j, job.fraction + j, job.count - j, job.out + j};
    RunPlacedScalar(tables, rest);
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunPlacedSse2(const Tables& tables, const PlacedJob& job) {
  RunPlacedScalar(tables, job);
}
}  // namespace kernel_batch

#endif
