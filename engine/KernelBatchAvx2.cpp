// Four outputs per vector of double lanes, kQuads vectors in flight. Each
// output's coefficients are two single-precision multiply-adds across its 16
// padded taps (the bits of the double form, see KernelBatch.h); its terms
// c * window are exact products of singles, formed across taps and turned so
// that each lane carries one output's sum.
//
// Which unit limits it: on the CPUs this was tuned on, conversions between
// 4 doubles and 4 singles held in registers and 128-bit lane crossings
// (vperm2f128, vinsertf128) share one pipe that does one per cycle, while a
// conversion that reads its singles from memory does not use it. So the
// coefficients are stored and widened from memory, the window is widened
// straight from the block, and the pipe is left to what must cross lanes:
// the transposes (3.5 per output) and each sum's rounding to single and back
// (7 per output). Built with the AVX2 and FMA options; uses intrinsics only.
#include "KernelBatch.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace kernel_batch {
namespace {

// Quads whose sums run side by side: each sum's add and two conversions per
// tap take about 14 cycles, so enough chains must overlap to keep the pipe
// busy.
constexpr int kQuads = 8;
constexpr int kPass = 4 * kQuads;

struct Pass {
  alignas(32) int32_t first[kPass];  // window start of each output
  alignas(32) int32_t row[kPass];    // phase row times kStride
  alignas(32) float weight[kPass];
  alignas(32) float c[kPass][kStride];
};

// x = single(m * step + carry) in double for eight outputs from m on, each
// index held at last or below (lanes past a run repeat its last output); then
// n = trunc(x), p = single(20 * (x - n)) (the single product is the rounded
// exact product), r = trunc(p), w = p - r (exact).
inline void Positions8(int32_t m, int32_t last, __m256d step, __m256d carry, int32_t* first,
                       int32_t* row, float* weight) {
  const __m128i end = _mm_set1_epi32(last);
  const __m128i base = _mm_add_epi32(_mm_set1_epi32(m), _mm_setr_epi32(0, 1, 2, 3));
  const __m128i lo = _mm_min_epi32(base, end);
  const __m128i hi = _mm_min_epi32(_mm_add_epi32(base, _mm_set1_epi32(4)), end);
  // m * step is not exact in double: a separate multiply and add, as the
  // rules form it.
  const __m128 x0 = _mm256_cvtpd_ps(
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(lo), step), carry));
  const __m128 x1 = _mm256_cvtpd_ps(
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(hi), step), carry));
  const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(x0), x1, 1);
  const __m256i n = _mm256_cvttps_epi32(x);
  const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(n));
  const __m256 p = _mm256_mul_ps(_mm256_set1_ps(20.0f), f);
  const __m256i r = _mm256_cvttps_epi32(p);
  _mm256_store_si256(reinterpret_cast<__m256i*>(first), _mm256_sub_epi32(n, _mm256_set1_epi32(6)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(row), _mm256_slli_epi32(r, 4));
  _mm256_store_ps(weight, _mm256_sub_ps(p, _mm256_cvtepi32_ps(r)));
}

inline void Prepare(const Tables& tables, int32_t m, int32_t last, __m256d step, __m256d carry,
                    Pass& pass) {
#pragma GCC unroll 24
  for (int k = 0; k < kPass; k += 8)
    Positions8(m + k, last, step, carry, pass.first + k, pass.row + k, pass.weight + k);
#pragma GCC unroll 24
  for (int k = 0; k < kPass; ++k) {
    const float* diff = tables.difference + pass.row[k];
    const float* row = tables.phase + pass.row[k];
    const __m256 w = _mm256_broadcast_ss(&pass.weight[k]);
    _mm256_store_ps(pass.c[k], _mm256_fmadd_ps(w, _mm256_loadu_ps(diff), _mm256_loadu_ps(row)));
    _mm256_store_ps(pass.c[k] + 8,
                    _mm256_fmadd_ps(w, _mm256_loadu_ps(diff + 8), _mm256_loadu_ps(row + 8)));
  }
}

inline __m256d Step(__m256d sum, __m256d term) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(term, sum)));
}

// Terms of taps 4G .. 4G + 3 for the four outputs of quad q, lane k for
// output k. Group 3 has taps 12 and 13 only and reads nothing beyond them.
template <int G>
inline void Terms(const Pass& pass, const float* block, int q, __m256d* tap) {
  if (G < 3) {
    __m256d t[4];
  #pragma GCC unroll 24
    for (int k = 0; k < 4; ++k) {
      const int o = 4 * q + k;
      t[k] = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(pass.c[o] + 4 * G)),
                           _mm256_cvtps_pd(_mm_loadu_ps(block + pass.first[o] + 4 * G)));
    }
    const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
    const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
    tap[0] = _mm256_permute2f128_pd(a, c, 0x20);
    tap[1] = _mm256_permute2f128_pd(b, d, 0x20);
    tap[2] = _mm256_permute2f128_pd(a, c, 0x31);
    tap[3] = _mm256_permute2f128_pd(b, d, 0x31);
  } else {
    __m128d t[4];
  #pragma GCC unroll 24
    for (int k = 0; k < 4; ++k) {
      const int o = 4 * q + k;
      const __m128 cv = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pass.c[o] + 12)));
      const __m128 wv = _mm_castsi128_ps(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + pass.first[o] + 12)));
      t[k] = _mm_mul_pd(_mm_cvtps_pd(cv), _mm_cvtps_pd(wv));
    }
    tap[0] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(t[0], t[1])),
                                  _mm_unpacklo_pd(t[2], t[3]), 1);
    tap[1] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpackhi_pd(t[0], t[1])),
                                  _mm_unpackhi_pd(t[2], t[3]), 1);
  }
}

// Terms of every tap for every quad of the pass, then the sums tap by tap
// across the quads: each tap's steps are independent of each other, so the
// sums' latency overlaps, and the next pass's terms can start while the last
// taps' sums are still in flight.
template <int Q>
inline void Sums(const Pass& pass, const float* block, float* out) {
  alignas(32) double term[kTaps][Q][4];
#pragma GCC unroll 24
  for (int q = 0; q < Q; ++q) {
    __m256d tap[4];
    Terms<0>(pass, block, q, tap);
    for (int i = 0; i < 4; ++i) _mm256_store_pd(term[i][q], tap[i]);
    Terms<1>(pass, block, q, tap);
    for (int i = 0; i < 4; ++i) _mm256_store_pd(term[4 + i][q], tap[i]);
    Terms<2>(pass, block, q, tap);
    for (int i = 0; i < 4; ++i) _mm256_store_pd(term[8 + i][q], tap[i]);
    Terms<3>(pass, block, q, tap);
    for (int i = 0; i < 2; ++i) _mm256_store_pd(term[12 + i][q], tap[i]);
  }
  __m256d sum[Q];
#pragma GCC unroll 24
  for (int q = 0; q < Q; ++q) sum[q] = _mm256_setzero_pd();
#pragma GCC unroll 14
  for (int i = 0; i < kTaps; ++i)
#pragma GCC unroll 24
    for (int q = 0; q < Q; ++q) sum[q] = Step(sum[q], _mm256_load_pd(term[i][q]));
#pragma GCC unroll 24
  for (int q = 0; q < Q; ++q) _mm_storeu_ps(out + 4 * q, _mm256_cvtpd_ps(sum[q]));
}

}  // namespace

void RunAvx2(const Tables& tables, const Job& job) {
  if (job.count <= 0) return;
  const __m256d step = _mm256_set1_pd(static_cast<double>(job.step));
  const __m256d carry = _mm256_set1_pd(static_cast<double>(job.carry));
  const int32_t last = job.firstOutput + job.count - 1;
  Pass pass;
  int32_t j = 0;
  for (; j + kPass <= job.count; j += kPass) {
    Prepare(tables, job.firstOutput + j, last, step, carry, pass);
    Sums<kQuads>(pass, job.block, job.out + j);
  }
  if (j < job.count) {
    // The quads that hold the rest, spare lanes repeating the last output;
    // only the run's outputs are stored.
    alignas(32) float out[kPass];
    Prepare(tables, job.firstOutput + j, last, step, carry, pass);
    const int32_t rest = job.count - j;
    if (rest <= 8)
      Sums<2>(pass, job.block, out);
    else if (rest <= 16)
      Sums<4>(pass, job.block, out);
    else
      Sums<kQuads>(pass, job.block, out);
    for (int32_t k = 0; j + k < job.count; ++k) job.out[j + k] = out[k];
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx2(const Tables& tables, const Job& job) { RunScalar(tables, job); }
}  // namespace kernel_batch

#endif
