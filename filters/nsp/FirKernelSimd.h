// Vector kernels, instantiated once per path in that path's own file with its
// own instruction-set flags. V supplies the lane type and the few operations used:
//   V::kLanes, V::Reg, V::Load, V::Store, V::Add, V::Mul, V::Set1,
//   V::Zip (even/odd phase registers to two registers of interleaved outputs).
// Outputs sit in lanes and each output's terms are applied in the order of the
// term table, exactly as in FirKernelScalarTail.h; only independent outputs run
// side by side. Everything here has internal linkage so that code built with
// wider instruction sets never serves another file.
#pragma once

#include "FirKernel.h"
#include "FirKernelScalarTail.h"

namespace nspfir {
namespace {

// M registers of outputs from base offset i; NP, NS fixed term counts or -1.
template <class V, int M, int NP, int NS>
inline void PhaseBlock(const FirPhase* ph, const float* w, int i, typename V::Reg* acc) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  const int np = NP >= 0 ? NP : ph->nPairs;
  const int ns = NS >= 0 ? NS : ph->nSingles;
  const float* coef = ph->coef;
  const int* offA = ph->offA;
  const int* offB = ph->offB;
  int t = 0;
  if (np > 0) {
    const Reg c = V::Set1(coef[0]);
    const float* a = w + offA[0] + i;
    const float* b = w + offB[0] + i;
    for (int m = 0; m < M; ++m) acc[m] = V::Mul(c, V::Add(V::Load(a + m * L), V::Load(b + m * L)));
    for (t = 1; t < np; ++t) {
      const Reg ct = V::Set1(coef[t]);
      const float* at = w + offA[t] + i;
      const float* bt = w + offB[t] + i;
      for (int m = 0; m < M; ++m)
        acc[m] = V::Add(acc[m], V::Mul(ct, V::Add(V::Load(at + m * L), V::Load(bt + m * L))));
    }
  } else if (ns > 0) {
    const Reg c = V::Set1(coef[0]);
    const float* a = w + offA[0] + i;
    for (int m = 0; m < M; ++m) acc[m] = V::Mul(c, V::Load(a + m * L));
    t = 1;
  } else {
    for (int m = 0; m < M; ++m) acc[m] = V::Set1(0.0f);
    return;
  }
  for (; t < np + ns; ++t) {
    const Reg ct = V::Set1(coef[t]);
    const float* at = w + offA[t] + i;
    for (int m = 0; m < M; ++m) acc[m] = V::Add(acc[m], V::Mul(ct, V::Load(at + m * L)));
  }
}

template <class V, int M, int NP, int NS>
void Dot(const FirPhase* ph, const float* w, float* out, int n) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int i = 0;
  for (; i + M * L <= n; i += M * L) {
    Reg acc[M];
    PhaseBlock<V, M, NP, NS>(ph, w, i, acc);
    for (int m = 0; m < M; ++m) V::Store(out + i + m * L, acc[m]);
  }
  for (; i + L <= n; i += L) {
    Reg acc[1];
    PhaseBlock<V, 1, NP, NS>(ph, w, i, acc);
    V::Store(out + i, acc[0]);
  }
  for (; i < n; ++i) out[i] = OneOutput(ph, w, i);
}

template <class V, int M, int NP0, int NS0, int NP1, int NS1>
void Interp(const FirPhase* even, const FirPhase* odd, const float* w, float* out, int n) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int i = 0;
  for (; i + M * L <= n; i += M * L) {
    Reg e[M];
    Reg o[M];
    PhaseBlock<V, M, NP0, NS0>(even, w, i, e);
    PhaseBlock<V, M, NP1, NS1>(odd, w, i, o);
    for (int m = 0; m < M; ++m) {
      Reg lo, hi;
      V::Zip(e[m], o[m], lo, hi);
      V::Store(out + 2 * (i + m * L), lo);
      V::Store(out + 2 * (i + m * L) + L, hi);
    }
  }
  for (; i + L <= n; i += L) {
    Reg e[1];
    Reg o[1];
    PhaseBlock<V, 1, NP0, NS0>(even, w, i, e);
    PhaseBlock<V, 1, NP1, NS1>(odd, w, i, o);
    Reg lo, hi;
    V::Zip(e[0], o[0], lo, hi);
    V::Store(out + 2 * i, lo);
    V::Store(out + 2 * i + L, hi);
  }
  for (; i < n; ++i) {
    out[2 * i] = OneOutput(even, w, i);
    out[2 * i + 1] = OneOutput(odd, w, i);
  }
}

// Fixed-size instances for the hot shapes: the 61-tap symmetric lowpass (30 pairs
// and the centre), the 49-tap set with two leading zeros as a decimator (23 pairs
// and the centre) and as an interpolator (11 pairs and the centre; 12 pairs).
template <class V, int M>
FirKernelSet Select(const FirPhase& a, const FirPhase& b) {
  FirKernelSet k{Dot<V, M, -1, -1>, Interp<V, M, -1, -1, -1, -1>};
  if (a.nPairs == 30 && a.nSingles == 1) k.dot = Dot<V, M, 30, 1>;
  if (a.nPairs == 23 && a.nSingles == 1) k.dot = Dot<V, M, 23, 1>;
  if (a.nPairs == 11 && a.nSingles == 1 && b.nPairs == 12 && b.nSingles == 0)
    k.interp = Interp<V, M, 11, 1, 12, 0>;
  return k;
}

}  // namespace
}  // namespace nspfir
