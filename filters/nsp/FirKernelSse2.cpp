// SSE2 path: four outputs per register.
#include <emmintrin.h>

#include "FirKernelSimd.h"

namespace {

struct Sse2 {
  static constexpr int kSlideRows = sizeof(void*) == 8 ? 4 : 2;
  static constexpr int kLanes = 4;
  using Reg = __m128;
  static Reg Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, Reg v) { _mm_storeu_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm_add_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
  static Reg Set1(float v) { return _mm_set1_ps(v); }
  static Reg LoadFirst(const float* p, int count) {
    switch (count) {
      case 1: return _mm_load_ss(p);
      case 2: return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
      case 3:
        return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)),
                             _mm_load_ss(p + 2));
      default: return _mm_loadu_ps(p);
    }
  }
  static void StoreFirst(float* p, Reg v, int count) {
    switch (count) {
      case 1: _mm_store_ss(p, v); break;
      case 2: _mm_storel_pi(reinterpret_cast<__m64*>(p), v); break;
      case 3:
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
        break;
      default: _mm_storeu_ps(p, v); break;
    }
  }
  static void Zip(Reg e, Reg o, Reg& lo, Reg& hi) {
    lo = _mm_unpacklo_ps(e, o);
    hi = _mm_unpackhi_ps(e, o);
  }
  static void Unzip(Reg a, Reg b, Reg& even, Reg& odd) {
    even = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    odd = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  }
  static void Transpose(Reg* r) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
};

}  // namespace

// Four registers of outputs in flight: x86 has only eight to hold them.
FirKernelSet nspKernelsSse2(const FirJob& job) {
  return nspfir::Select<Sse2, 4, 4, 4, 4>(job);
}
