// AVX-512F path: sixteen outputs per register (separate multiply and add, no FMA).
// GCC 12 warns inside its own AVX-512 set1/setr intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "FirKernelSimd.h"

namespace {

struct Avx512 {
  static constexpr int kLanes = 16;
  using Reg = __m512;
  static Reg Load(const float* p) { return _mm512_loadu_ps(p); }
  static void Store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm512_mul_ps(a, b); }
  static Reg Set1(float v) { return _mm512_set1_ps(v); }
  static void Zip(Reg e, Reg o, Reg& lo, Reg& hi) {
    const Reg a = _mm512_unpacklo_ps(e, o);  // per 128-bit block: e o e o of its first half
    const Reg b = _mm512_unpackhi_ps(e, o);  // per 128-bit block: of its second half
    const __m512i loIdx = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const __m512i hiIdx =
        _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    lo = _mm512_permutex2var_ps(a, loIdx, b);
    hi = _mm512_permutex2var_ps(a, hiIdx, b);
  }
};

}  // namespace

FirKernelSet nspKernelsAvx512(const FirPhase& a, const FirPhase& b) {
  return nspfir::Select<Avx512, 4>(a, b);
}
