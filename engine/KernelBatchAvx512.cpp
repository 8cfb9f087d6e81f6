// Eight outputs per vector of double lanes, four vectors in flight. The terms
// are formed per output across taps (tables held as doubles), then turned so
// that each lane carries one output's sum. Built with the AVX-512 options;
// uses intrinsics only, so no shared inline code is compiled for this
// instruction set.
#include "KernelBatch.h"

#if defined(__AVX512F__)
#include <immintrin.h>

// Some compilers' AVX-512 headers trip this warning in their own conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace kernel_batch {
namespace {

// Positions of eight outputs: window starts, phase rows and weights.
inline void Positions(const Job& job, int32_t m, int32_t* first, int32_t* row, double* weight) {
  const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256 x = _mm512_cvtpd_ps(_mm512_add_pd(
      _mm512_mul_pd(_mm512_cvtepi32_pd(index), _mm512_set1_pd(static_cast<double>(job.step))),
      _mm512_set1_pd(static_cast<double>(job.carry))));
  const __m256i n = _mm256_cvttps_epi32(x);
  const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(n));
  const __m256 p = _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(20.0), _mm512_cvtps_pd(f)));
  const __m256i r = _mm256_cvttps_epi32(p);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), _mm256_sub_epi32(n, _mm256_set1_epi32(6)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), r);
  _mm512_storeu_pd(weight, _mm512_cvtps_pd(_mm256_sub_ps(p, _mm256_cvtepi32_ps(r))));
}

// Terms c[i] * window[i] of one output for taps 8H .. 8H + 7 (taps 14 and 15
// are zero and the window is not read there).
template <int H>
inline __m512d Terms(const Tables& tables, int32_t r, __m512d w, const float* window) {
  const __m512d c = _mm512_add_pd(_mm512_mul_pd(w, _mm512_load_pd(tables.differenceWide + r * kStride + 8 * H)),
                                  _mm512_load_pd(tables.phaseWide + r * kStride + 8 * H));
  const __m512d rounded = _mm512_cvtps_pd(_mm512_cvtpd_ps(c));
  __m256 v;
  if (H == 0) {
    v = _mm256_loadu_ps(window);
  } else {
    const __m128 a = _mm_loadu_ps(window + 8);
    const __m128 b = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + 12)));
    v = _mm256_insertf128_ps(_mm256_castps128_ps256(a), b, 1);
  }
  return _mm512_mul_pd(rounded, _mm512_cvtps_pd(v));
}

inline __m512d Step(__m512d sum, __m512d tap) {
  return _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_add_pd(tap, sum)));
}

// Turns r[k] (output k's terms for eight taps) into tap[i] (tap i of the
// eight outputs, lane k for output k).
inline void Transpose(const __m512d* r, __m512d* tap) {
  const __m512d t0 = _mm512_unpacklo_pd(r[0], r[1]), t1 = _mm512_unpackhi_pd(r[0], r[1]);
  const __m512d t2 = _mm512_unpacklo_pd(r[2], r[3]), t3 = _mm512_unpackhi_pd(r[2], r[3]);
  const __m512d t4 = _mm512_unpacklo_pd(r[4], r[5]), t5 = _mm512_unpackhi_pd(r[4], r[5]);
  const __m512d t6 = _mm512_unpacklo_pd(r[6], r[7]), t7 = _mm512_unpackhi_pd(r[6], r[7]);
  const __m512d u0 = _mm512_shuffle_f64x2(t0, t2, 0x88), u1 = _mm512_shuffle_f64x2(t0, t2, 0xDD);
  const __m512d u2 = _mm512_shuffle_f64x2(t1, t3, 0x88), u3 = _mm512_shuffle_f64x2(t1, t3, 0xDD);
  const __m512d u4 = _mm512_shuffle_f64x2(t4, t6, 0x88), u5 = _mm512_shuffle_f64x2(t4, t6, 0xDD);
  const __m512d u6 = _mm512_shuffle_f64x2(t5, t7, 0x88), u7 = _mm512_shuffle_f64x2(t5, t7, 0xDD);
  tap[0] = _mm512_shuffle_f64x2(u0, u4, 0x88);
  tap[1] = _mm512_shuffle_f64x2(u2, u6, 0x88);
  tap[2] = _mm512_shuffle_f64x2(u1, u5, 0x88);
  tap[3] = _mm512_shuffle_f64x2(u3, u7, 0x88);
  tap[4] = _mm512_shuffle_f64x2(u0, u4, 0xDD);
  tap[5] = _mm512_shuffle_f64x2(u2, u6, 0xDD);
  tap[6] = _mm512_shuffle_f64x2(u1, u5, 0xDD);
  tap[7] = _mm512_shuffle_f64x2(u3, u7, 0xDD);
}

// All 14 taps of eight outputs from output o on, lane k for output o + k.
inline void Octet(const Tables& tables, const Job& job, const int32_t* first, const int32_t* row,
                  const double* weight, __m512d* tap) {
  __m512d t[8];
  for (int k = 0; k < 8; ++k)
    t[k] = Terms<0>(tables, row[k], _mm512_set1_pd(weight[k]), job.block + first[k]);
  Transpose(t, tap);
  __m512d high[8];
  for (int k = 0; k < 8; ++k)
    t[k] = Terms<1>(tables, row[k], _mm512_set1_pd(weight[k]), job.block + first[k]);
  Transpose(t, high);
  for (int i = 0; i < 6; ++i) tap[8 + i] = high[i];
}

}  // namespace

// kOctets groups of eight outputs per pass; their sums run side by side, so
// the latency of each sum's add and two conversions per tap is hidden.
constexpr int kOctets = 4;

void RunAvx512(const Tables& tables, const Job& job) {
  alignas(64) int32_t first[8 * kOctets], row[8 * kOctets];
  alignas(64) double weight[8 * kOctets];
  __m512d tap[kOctets][14];
  int32_t j = 0;
  for (; j + 8 * kOctets <= job.count; j += 8 * kOctets) {
    for (int q = 0; q < kOctets; ++q) {
      Positions(job, job.firstOutput + j + 8 * q, first + 8 * q, row + 8 * q, weight + 8 * q);
      Octet(tables, job, first + 8 * q, row + 8 * q, weight + 8 * q, tap[q]);
    }
    __m512d sum[kOctets];
    for (int q = 0; q < kOctets; ++q) sum[q] = _mm512_setzero_pd();
    for (int i = 0; i < 14; ++i)
      for (int q = 0; q < kOctets; ++q) sum[q] = Step(sum[q], tap[q][i]);
    for (int q = 0; q < kOctets; ++q) _mm256_storeu_ps(job.out + j + 8 * q, _mm512_cvtpd_ps(sum[q]));
  }
  if (j < job.count) {
    const Job rest{job.block, job.firstOutput + j, job.count - j, job.step, job.carry, job.out + j};
    RunAvx2(tables, rest);
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx512(const Tables& tables, const Job& job) { RunAvx2(tables, job); }
}  // namespace kernel_batch

#endif
