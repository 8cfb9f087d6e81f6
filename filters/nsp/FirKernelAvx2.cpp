// AVX2 path: eight outputs per register (separate multiply and add, no FMA).
#include <immintrin.h>

#include "FirKernelSimd.h"

namespace {

struct Avx2 {
  static constexpr int kSlideRows = sizeof(void*) == 8 ? 4 : 2;
  static constexpr int kLanes = 8;
  using Reg = __m256;
  static Reg Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
  static Reg Set1(float v) { return _mm256_set1_ps(v); }
  // Masked-off lanes are neither read nor written, so they cannot fault.
  static __m256i FirstLanes(int count) {
    static const int kMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + 8 - count));
  }
  static Reg LoadFirst(const float* p, int count) {
    return _mm256_maskload_ps(p, FirstLanes(count));
  }
  static void StoreFirst(float* p, Reg v, int count) {
    _mm256_maskstore_ps(p, FirstLanes(count), v);
  }
  static void Zip(Reg e, Reg o, Reg& lo, Reg& hi) {
    const Reg a = _mm256_unpacklo_ps(e, o);  // e0 o0 e1 o1 | e4 o4 e5 o5
    const Reg b = _mm256_unpackhi_ps(e, o);  // e2 o2 e3 o3 | e6 o6 e7 o7
    lo = _mm256_permute2f128_ps(a, b, 0x20);
    hi = _mm256_permute2f128_ps(a, b, 0x31);
  }
  static void Unzip(Reg a, Reg b, Reg& even, Reg& odd) {
    // Within each half: a0 a2 b0 b2 | a4 a6 b4 b6; then put the 64-bit pieces in order.
    const Reg e = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const Reg o = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    even = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(e), _MM_SHUFFLE(3, 1, 2, 0)));
    odd = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(o), _MM_SHUFFLE(3, 1, 2, 0)));
  }
  static void Transpose(Reg* r) {
    Reg t[8];
    Reg u[8];
    for (int i = 0; i < 4; ++i) {
      t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int g = 0; g < 2; ++g) {
      u[4 * g + 0] = _mm256_shuffle_ps(t[4 * g], t[4 * g + 2], 0x44);
      u[4 * g + 1] = _mm256_shuffle_ps(t[4 * g], t[4 * g + 2], 0xEE);
      u[4 * g + 2] = _mm256_shuffle_ps(t[4 * g + 1], t[4 * g + 3], 0x44);
      u[4 * g + 3] = _mm256_shuffle_ps(t[4 * g + 1], t[4 * g + 3], 0xEE);
    }
    // u[4g + k], half q: rows 4g .. 4g+3 of column 4q + k.
    for (int k = 0; k < 4; ++k) {
      r[k] = _mm256_permute2f128_ps(u[k], u[4 + k], 0x20);
      r[4 + k] = _mm256_permute2f128_ps(u[k], u[4 + k], 0x31);
    }
  }
};

// Six registers of outputs in flight where there are sixteen to hold them; the
// transposed way for long calls of all three shapes. There, eight rows in
// flight where the registers hold them: with four, each output's chain of
// adds (one per term, three cycles each) held the stages back; eight measured
// 1.05-1.15 times as fast on an AVX2 Zen 3 core.
constexpr int kDirectRegs = sizeof(void*) == 8 ? 6 : 4;
constexpr int kTransposedRows = sizeof(void*) == 8 ? 8 : 4;

}  // namespace

FirKernelSet nspKernelsAvx2(const FirJob& job) {
  return nspfir::Select<Avx2, kDirectRegs, kTransposedRows, kTransposedRows, kTransposedRows>(job);
}
