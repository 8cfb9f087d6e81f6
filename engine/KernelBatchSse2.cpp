// SSE2 path: two outputs per vector of double lanes, four vectors (a pass of 8
// outputs) whose sums run side by side, terms turned into the lanes with
// in-lane unpacks (see KernelLanes.h). Each output's coefficients are formed
// in double from the double tables (w * difference + row) and rounded once to
// single. What bounds it is the conversions between doubles and singles: two
// per tap and pair for the sums' rounding, which share two pipes with the adds
// on the CPUs this was measured on; a widening that reads its singles from
// memory (coefficients, window) costs no extra shuffle.
#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "KernelLanes.h"

namespace kernel_batch {
namespace {

struct Sse2 {
  static constexpr int kLanes = 2;
  static constexpr int kPlace = 4;
  static constexpr bool kSingleFma = false;
  using D = __m128d;

  static D Zero() { return _mm_setzero_pd(); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D Round(D v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
  // Two singles widened from memory: the load form of the conversion costs
  // no shuffle. Written as asm, since compilers split it into a load and a
  // conversion between registers.
  static D WidenLoad(const float* p) {
    D r;
#if defined(__AVX__)
    asm("vcvtps2pd %1, %0" : "=x"(r) : "m"(*reinterpret_cast<const double*>(p)));
#else
    asm("cvtps2pd %1, %0" : "=x"(r) : "m"(*reinterpret_cast<const double*>(p)));
#endif
    return r;
  }
  static void StoreNarrow(float* p, D v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
  }
  // Products of two taps for two outputs, turned into lanes: t0 holds the
  // first tap of both outputs, t1 the second.
  static constexpr int kRead = 2;
  template <int Half>
  static void TwoTaps(const float* const* c, const float* const* w, D& t0, D& t1) {
    const D a = Mul(WidenLoad(c[0]), WidenLoad(w[0]));
    const D b = Mul(WidenLoad(c[1]), WidenLoad(w[1]));
    t0 = _mm_unpacklo_pd(a, b);
    t1 = _mm_unpackhi_pd(a, b);
  }

  static void RowFma(float, const float*, const float*, float*) {}
  static void RowDouble(float weight, const double* diff, const double* row, float* c) {
    const __m128d w = _mm_set1_pd(static_cast<double>(weight));
    for (int i = 0; i < kStride; i += 4) {
      const __m128 lo =
          _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(w, _mm_load_pd(diff + i)), _mm_load_pd(row + i)));
      const __m128 hi = _mm_cvtpd_ps(
          _mm_add_pd(_mm_mul_pd(w, _mm_load_pd(diff + i + 2)), _mm_load_pd(row + i + 2)));
      _mm_store_ps(c + i, _mm_movelh_ps(lo, hi));
    }
  }

  // From four read positions x and whole-sample offsets base: n = trunc(x),
  // p = single(20 * (x - n)), r = trunc(p), w = p - r; the window starts at
  // base + n - 6.
  static void Place4(__m128 x, __m128i base, int32_t* first, int32_t* row, float* weight) {
    const __m128i n = _mm_cvttps_epi32(x);
    const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
    const __m128 p = _mm_mul_ps(_mm_set1_ps(20.0f), f);
    const __m128i r = _mm_cvttps_epi32(p);
    _mm_store_si128(reinterpret_cast<__m128i*>(first),
                    _mm_sub_epi32(_mm_add_epi32(base, n), _mm_set1_epi32(6)));
    _mm_store_si128(reinterpret_cast<__m128i*>(row), r);
    _mm_store_ps(weight, _mm_sub_ps(p, _mm_cvtepi32_ps(r)));
  }

  // Outputs m .. m + 3 of a run, held at last or below: x = single(m * step +
  // carry) in double, plus the shift in single.
  static void PlaceRun(const Job& job, int32_t m, int32_t last, int32_t* first, int32_t* row,
                       float* weight) {
    const __m128d step = _mm_set1_pd(static_cast<double>(job.step));
    const __m128d carry = _mm_set1_pd(static_cast<double>(job.carry));
    alignas(16) int32_t index[4];
    for (int k = 0; k < 4; ++k) index[k] = m + k < last ? m + k : last;
    const __m128i i4 = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
    const __m128 x01 = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(i4), step), carry));
    const __m128 x23 = _mm_cvtpd_ps(_mm_add_pd(
        _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(i4, _MM_SHUFFLE(1, 0, 3, 2))), step), carry));
    const __m128 x = _mm_add_ps(_mm_movelh_ps(x01, x23), _mm_set1_ps(job.shift));
    Place4(x, _mm_setzero_si128(), first, row, weight);
  }

  static void PlacePlaced(const PlacedJob& job, int32_t j, int32_t last, int32_t* first,
                          int32_t* row, float* weight) {
    if (j + 3 <= last) {
      Place4(_mm_loadu_ps(job.fraction + j),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.index + j)), first, row, weight);
      return;
    }
    alignas(16) float x[4];
    alignas(16) int32_t base[4];
    for (int k = 0; k < 4; ++k) {
      const int32_t o = j + k < last ? j + k : last;
      x[k] = job.fraction[o];
      base[k] = job.index[o];
    }
    Place4(_mm_load_ps(x), _mm_load_si128(reinterpret_cast<const __m128i*>(base)), first, row,
           weight);
  }
};

// Four vectors of sums where there are sixteen registers (eight spilled sums
// measured 4 % faster, but a spilled sum makes a round trip per tap), two in
// x86's eight.
using Source = Transposed<Sse2, sizeof(void*) == 8 ? 4 : 2>;

}  // namespace

void RunSse2(const Tables& tables, const Job& job) {
  RunJob<Sse2, Source>(tables, job);
}

void RunPlacedSse2(const Tables& tables, const PlacedJob& job) {
  RunPlacedJob<Sse2, Source>(tables, job);
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunSse2(const Tables& tables, const Job& job) {
  RunScalar(tables, job);
}
void RunPlacedSse2(const Tables& tables, const PlacedJob& job) {
  RunPlacedScalar(tables, job);
}
}  // namespace kernel_batch

#endif
