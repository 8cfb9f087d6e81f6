// A portable model of the AVX-512 path: the same policy interface, lane
// count (eight doubles, sixteen singles), pass layout, picks, gathers and
// steps, written with plain arrays and scalar arithmetic of the same rounding
// (a fused multiply-add where the AVX-512 code has one). The tests run it on
// every CPU with AVX2 against the scalar reference, so the lane logic the
// AVX-512 path shares is checked where that path cannot run. Built with the
// AVX2 and FMA options (its positions are the AVX2 ones the AVX-512 path uses).
#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <cmath>

#include "KernelLanes.h"
#include "KernelPlaceAvx2.h"

namespace kernel_batch {
namespace {

struct Wide : Avx2Place {
  static constexpr int kLanes = 8;
  static constexpr int kPlace = 8;
  struct D {
    double v[8];
  };
  struct Index {
    int32_t v[8];
  };

  static D Zero() { return D{}; }
  static D Fma(D a, D b, D c) {
    D r;
    for (int k = 0; k < 8; ++k) r.v[k] = std::fma(a.v[k], b.v[k], c.v[k]);
    return r;
  }
  static D Round(D a) {
    for (double& x : a.v) x = static_cast<double>(static_cast<float>(x));
    return a;
  }
  static D WidenLoad(const float* p) {
    D r;
    for (int k = 0; k < 8; ++k) r.v[k] = static_cast<double>(p[k]);
    return r;
  }
  static void StoreNarrow(float* p, D a) {
    for (int k = 0; k < 8; ++k) p[k] = static_cast<float>(a.v[k]);
  }
  // A two-source permute: picks 0-7 from a, 8-15 from b.
  static D Pick(const double* a, const double* b, Index pick) {
    D r;
    for (int k = 0; k < 8; ++k) r.v[k] = pick.v[k] < 8 ? a[pick.v[k]] : b[pick.v[k] - 8];
    return r;
  }
  static D Gather(const float* block, const int32_t* first) {
    D r;
    for (int k = 0; k < 8; ++k) r.v[k] = static_cast<double>(block[first[k]]);
    return r;
  }
  static Index LoadIndex(const int32_t* p) {
    Index r;
    for (int k = 0; k < 8; ++k) r.v[k] = p[k];
    return r;
  }
  static void Coefficients16(const float* diffColumn, const float* phaseColumn, const int32_t* row,
                             const float* weight, bool fine, float* c) {
    for (int k = 0; k < 16; ++k) {
      const int32_t r = row[k] & 31;  // the permute's index bits
      const float d = diffColumn[r], p = phaseColumn[r], w = weight[k];
      c[k] = fine ? static_cast<float>(std::fma(static_cast<double>(w), static_cast<double>(d),
                                                static_cast<double>(p)))
                  : std::fmaf(w, d, p);
    }
  }
  static void Widen(const float* src, int32_t n, double* wide) {
    int32_t t = 0;
    for (; t < n; ++t) wide[t] = static_cast<double>(src[t]);
    for (int32_t k = 0; k < 16 + 8; ++k) wide[t + k] = 0.0;
  }
};

using Source = Picked<Wide, 4>;

}  // namespace

void RunWide(const Tables& tables, const Job& job) {
  RunJob<Wide, Source>(tables, job);
}

void RunPlacedWide(const Tables& tables, const PlacedJob& job) {
  RunPlacedJob<Wide, Source>(tables, job);
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunWide(const Tables& tables, const Job& job) {
  RunScalar(tables, job);
}
void RunPlacedWide(const Tables& tables, const PlacedJob& job) {
  RunPlacedScalar(tables, job);
}
}  // namespace kernel_batch

#endif
