// AVX-512F path: sixteen outputs per register (separate multiply and add, no FMA).

// GCC 12 warns inside its own AVX-512 intrinsics (set1, setr, unpack).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include "FirKernelSimd.h"

namespace {

struct Avx512 {
  // The sliding form's rows in flight: four, as on AVX2, where it is measured.
  static constexpr int kSlideRows = sizeof(void*) == 8 ? 4 : 2;
  static constexpr int kLanes = 16;
  using Reg = __m512;
  static Reg Load(const float* p) { return _mm512_loadu_ps(p); }
  static void Store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm512_mul_ps(a, b); }
  static Reg Set1(float v) { return _mm512_set1_ps(v); }
  // Masked-off lanes are neither read nor written, so they cannot fault.
  static __mmask16 FirstLanes(int count) { return static_cast<__mmask16>((1u << count) - 1u); }
  static Reg LoadFirst(const float* p, int count) {
    return _mm512_maskz_loadu_ps(FirstLanes(count), p);
  }
  static void StoreFirst(float* p, Reg v, int count) {
    _mm512_mask_storeu_ps(p, FirstLanes(count), v);
  }
  static void Zip(Reg e, Reg o, Reg& lo, Reg& hi) {
    const Reg a = _mm512_unpacklo_ps(e, o);  // per 128-bit block: e o e o of its first half
    const Reg b = _mm512_unpackhi_ps(e, o);  // per 128-bit block: of its second half
    const __m512i loIdx = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const __m512i hiIdx =
        _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    lo = _mm512_permutex2var_ps(a, loIdx, b);
    hi = _mm512_permutex2var_ps(a, hiIdx, b);
  }
  static void Unzip(Reg a, Reg b, Reg& even, Reg& odd) {
    const __m512i evenIdx =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i oddIdx =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    even = _mm512_permutex2var_ps(a, evenIdx, b);
    odd = _mm512_permutex2var_ps(a, oddIdx, b);
  }
  static void Transpose(Reg* r) {
    Reg t[16];
    Reg u[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
      t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int g = 0; g < 4; ++g) {
      u[4 * g + 0] = _mm512_shuffle_ps(t[4 * g], t[4 * g + 2], 0x44);
      u[4 * g + 1] = _mm512_shuffle_ps(t[4 * g], t[4 * g + 2], 0xEE);
      u[4 * g + 2] = _mm512_shuffle_ps(t[4 * g + 1], t[4 * g + 3], 0x44);
      u[4 * g + 3] = _mm512_shuffle_ps(t[4 * g + 1], t[4 * g + 3], 0xEE);
    }
    // u[4g + k], 128-bit block q: rows 4g .. 4g+3 of column 4q + k.
    for (int k = 0; k < 4; ++k) {
      const Reg p = _mm512_shuffle_f32x4(u[k], u[4 + k], 0x44);
      const Reg q = _mm512_shuffle_f32x4(u[k], u[4 + k], 0xEE);
      const Reg s = _mm512_shuffle_f32x4(u[8 + k], u[12 + k], 0x44);
      const Reg v = _mm512_shuffle_f32x4(u[8 + k], u[12 + k], 0xEE);
      r[k] = _mm512_shuffle_f32x4(p, s, 0x88);
      r[4 + k] = _mm512_shuffle_f32x4(p, s, 0xDD);
      r[8 + k] = _mm512_shuffle_f32x4(q, v, 0x88);
      r[12 + k] = _mm512_shuffle_f32x4(q, v, 0xDD);
    }
  }
};

// Eight registers of outputs in flight where there are thirty-two to hold them.
// Only the single-rate lowpass gains from the transposed way here; the two-times
// shapes run faster direct.
constexpr int kDirectRegs = sizeof(void*) == 8 ? 8 : 4;

}  // namespace

FirKernelSet nspKernelsAvx512(const FirJob& job) {
  return nspfir::Select<Avx512, kDirectRegs, 4, 0, 0>(job);
}
