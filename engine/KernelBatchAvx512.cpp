// AVX-512 path: eight outputs per vector of double lanes, four vectors (a
// pass of 32 outputs) whose sums run side by side, lanes = outputs from the
// start (the picked terms of KernelLanes.h). Each tap's two table entries are
// picked per lane from the column tables (one two-source permute covers all 20
// rows), the coefficient is one single-precision multiply-add (the same bits
// as the double form, see KernelBatch.h) or, for placed outputs and fine
// fractions, the double form; the window samples come from the pass's stretch
// of the block widened to double, picked per lane. Block-start, fine and
// placed jobs all run here.
//
// Only this policy is specific to AVX-512: permutes, the masked loads of a
// stretch's tail and the gather. KernelBatchWide.cpp instantiates the same
// lanes and steps with plain arrays, which the tests run on any CPU.
// Built with the AVX2, FMA and AVX-512 options; uses intrinsics only.
#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

#if defined(__AVX512F__)
#include <immintrin.h>

// Some compilers' AVX-512 headers trip this warning in their own conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "KernelLanes.h"
#include "KernelPlaceAvx2.h"

namespace kernel_batch {
namespace {

struct Avx512 : Avx2Place {
  static constexpr int kLanes = 8;
  static constexpr int kPlace = 8;
  using D = __m512d;
  using Index = __m512i;

  static D Zero() { return _mm512_setzero_pd(); }
  static D Fma(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }
  static D Round(D v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
  static D WidenLoad(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
  static void StoreNarrow(float* p, D v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }

  // Lanes 0-3 from the 8 doubles at a, lanes 4-7 from the 8 at b (pick 8 and up).
  static D Pick(const double* a, const double* b, Index pick) {
    return _mm512_permutex2var_pd(_mm512_loadu_pd(a), pick, _mm512_loadu_pd(b));
  }
  static D Gather(const float* block, const int32_t* first) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    return _mm512_cvtps_pd(_mm256_i32gather_ps(block, at, 4));
  }
  static Index LoadIndex(const int32_t* p) {
    return _mm512_cvtepi32_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
  }

  // Sixteen lanes' coefficients of one tap from its column tables (32
  // entries: rows 0 .. 19, then zeros).
  static void Coefficients16(const float* diffColumn, const float* phaseColumn, const int32_t* row,
                             const float* weight, bool fine, float* c) {
    const __m512i r = _mm512_load_si512(row);
    const __m512 d =
        _mm512_permutex2var_ps(_mm512_load_ps(diffColumn), r, _mm512_load_ps(diffColumn + 16));
    const __m512 p =
        _mm512_permutex2var_ps(_mm512_load_ps(phaseColumn), r, _mm512_load_ps(phaseColumn + 16));
    const __m512 w = _mm512_load_ps(weight);
    if (!fine) {
      _mm512_store_ps(c, _mm512_fmadd_ps(w, d, p));
      return;
    }
    // w * difference is exact in double, so the fused form rounds the sum
    // once to double, as the rules form it; then once to single.
    const __m256 lo = _mm512_cvtpd_ps(_mm512_fmadd_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(w)),
                                                      _mm512_cvtps_pd(_mm512_castps512_ps256(d)),
                                                      _mm512_cvtps_pd(_mm512_castps512_ps256(p))));
    const __m256 hi = _mm512_cvtpd_ps(_mm512_fmadd_pd(
        _mm512_cvtps_pd(High(w)), _mm512_cvtps_pd(High(d)), _mm512_cvtps_pd(High(p))));
    _mm256_store_ps(c, lo);
    _mm256_store_ps(c + 8, hi);
  }

  // n samples from src widened into wide, nothing read past them; 16 zeros behind.
  static void Widen(const float* src, int32_t n, double* wide) {
    int32_t t = 0;
    for (; t + 8 <= n; t += 8) _mm512_store_pd(wide + t, _mm512_cvtps_pd(_mm256_loadu_ps(src + t)));
    const __mmask16 rest = static_cast<__mmask16>((1u << (n - t)) - 1u);
    _mm512_store_pd(wide + t,
                    _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(rest, src + t))));
    _mm512_store_pd(wide + t + 8, _mm512_setzero_pd());
    _mm512_store_pd(wide + t + 16, _mm512_setzero_pd());
  }

 private:
  static __m256 High(__m512 v) {
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
  }
};

using Source = Picked<Avx512, 4>;

}  // namespace

void RunAvx512(const Tables& tables, const Job& job) {
  RunJob<Avx512, Source>(tables, job);
}

void RunPlacedAvx512(const Tables& tables, const PlacedJob& job) {
  RunPlacedJob<Avx512, Source>(tables, job);
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx512(const Tables& tables, const Job& job) {
  RunAvx2(tables, job);
}
void RunPlacedAvx512(const Tables& tables, const PlacedJob& job) {
  RunPlacedAvx2(tables, job);
}
}  // namespace kernel_batch

#endif
