// AVX2 path: eight outputs per register (separate multiply and add, no FMA).
#include <immintrin.h>

#include "FirKernelSimd.h"

namespace {

struct Avx2 {
  static constexpr int kLanes = 8;
  using Reg = __m256;
  static Reg Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
  static Reg Set1(float v) { return _mm256_set1_ps(v); }
  static void Zip(Reg e, Reg o, Reg& lo, Reg& hi) {
    const Reg a = _mm256_unpacklo_ps(e, o);  // e0 o0 e1 o1 | e4 o4 e5 o5
    const Reg b = _mm256_unpackhi_ps(e, o);  // e2 o2 e3 o3 | e6 o6 e7 o7
    lo = _mm256_permute2f128_ps(a, b, 0x20);
    hi = _mm256_permute2f128_ps(a, b, 0x31);
  }
};

}  // namespace

FirKernelSet nspKernelsAvx2(const FirPhase& a, const FirPhase& b) {
  return nspfir::Select<Avx2, 4>(a, b);
}
