// Vector kernels, instantiated once per path in that path's own file with its
// own instruction-set flags. V supplies the lane type and the few operations used:
//   V::kLanes, V::Reg, V::Load, V::Store, V::Add, V::Mul, V::Set1,
//   V::LoadFirst, V::StoreFirst (the first count lanes, 1 <= count <= kLanes;
//     nothing after them is read or written),
//   V::Zip (even/odd phase registers to two registers of interleaved outputs),
//   V::Unzip (two registers of samples to their even and odd samples),
//   V::Transpose (kLanes registers as a kLanes x kLanes matrix, in place),
//   V::kSlideRows (rows in flight on the transposed way's sliding form, 0 for
//     none; a divisor of kLanes whose three windows fit the registers).
// Outputs sit in lanes and each output's terms are applied in the order of the
// term table, exactly as in the scalar reference; only independent outputs run
// side by side. Everything here has internal linkage so that code built with
// wider instruction sets never serves another file.
//
// The last outputs of a call fill their final register only partly. The spare
// lanes compute outputs past the end from whatever the work buffer holds there
// (earlier input or zeros, so ordinary sample values), and only the real
// outputs are stored. Each chunk is placed where its whole registers fit inside
// the work buffer's region.
//
// Two ways to put outputs in lanes:
//  - direct: a register holds kLanes consecutive outputs; each term loads its
//    samples at an arbitrary (mostly unaligned) offset.
//  - transposed, for long calls of the hot shapes: lane l holds output l*S + J for
//    row J, so the samples every term needs form one aligned row of a transposed
//    copy of the input. Building the copy and transposing the results back costs
//    a few shuffles per row; in exchange no load splits a cache line.
#pragma once

#include "FirKernel.h"

namespace nspfir {
namespace {

// ---- direct -------------------------------------------------------------------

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

// The rest outputs from i (0 < rest <= K * L) in as few registers as hold them,
// all in flight together; the last register is stored only up to the last output.
template <class V, int K, int NP, int NS>
void DotLast(const FirPhase* ph, const float* w, float* out, int i, int rest) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  if constexpr (K > 1) {
    if (rest <= (K - 1) * L) return DotLast<V, K - 1, NP, NS>(ph, w, out, i, rest);
  }
  Reg acc[K];
  PhaseBlock<V, K, NP, NS>(ph, w, i, acc);
  for (int m = 0; m + 1 < K; ++m) V::Store(out + i + m * L, acc[m]);
  V::StoreFirst(out + i + (K - 1) * L, acc[K - 1], rest - (K - 1) * L);
}

// Outputs i0 .. n - 1.
template <class V, int M, int NP, int NS>
void DotRange(const FirPhase* ph, const float* w, float* out, int i0, int n) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int i = i0;
  for (; i + M * L <= n; i += M * L) {
    Reg acc[M];
    PhaseBlock<V, M, NP, NS>(ph, w, i, acc);
    for (int m = 0; m < M; ++m) V::Store(out + i + m * L, acc[m]);
  }
  if (i < n) DotLast<V, M, NP, NS>(ph, w, out, i, n - i);
}

// The rest output pairs from i (0 < rest <= K * L), as DotLast.
template <class V, int K, int NP0, int NS0, int NP1, int NS1>
void InterpLast(const FirPhase* even, const FirPhase* odd, const float* w, float* out, int i,
                int rest) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  if constexpr (K > 1) {
    if (rest <= (K - 1) * L)
      return InterpLast<V, K - 1, NP0, NS0, NP1, NS1>(even, odd, w, out, i, rest);
  }
  Reg e[K];
  Reg o[K];
  PhaseBlock<V, K, NP0, NS0>(even, w, i, e);
  PhaseBlock<V, K, NP1, NS1>(odd, w, i, o);
  for (int m = 0; m + 1 < K; ++m) {
    Reg lo, hi;
    V::Zip(e[m], o[m], lo, hi);
    V::Store(out + 2 * (i + m * L), lo);
    V::Store(out + 2 * (i + m * L) + L, hi);
  }
  Reg lo, hi;
  V::Zip(e[K - 1], o[K - 1], lo, hi);
  float* p = out + 2 * (i + (K - 1) * L);
  const int valid = 2 * (rest - (K - 1) * L);  // 2 .. 2L floats
  if (valid > L) {
    V::Store(p, lo);
    V::StoreFirst(p + L, hi, valid - L);
  } else {
    V::StoreFirst(p, lo, valid);
  }
}

// Output pairs i0 .. n - 1.
template <class V, int M, int NP0, int NS0, int NP1, int NS1>
void InterpRange(const FirPhase* even, const FirPhase* odd, const float* w, float* out, int i0,
                 int n) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int i = i0;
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
  if (i < n) InterpLast<V, M, NP0, NS0, NP1, NS1>(even, odd, w, out, i, n - i);
}

// ---- transposed ---------------------------------------------------------------

// Rows of the transposed input: segment s occupies rows rowBase[s] ..; row u of it
// holds w[segLo[s] + u + l*S] in lane l. Returns the rows used.
template <class V>
int BuildTransposed(const FirJob* job, const float* w, int S, float* T, int* rowBase) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int rows = 0;
  for (int s = 0; s < job->nSegs; ++s) {
    rowBase[s] = rows;
    const int need = job->segHi[s] - job->segLo[s] + S;
    const int segRows = (need + L - 1) / L * L;
    const float* src = w + job->segLo[s];
    for (int u0 = 0; u0 < segRows; u0 += L) {
      Reg r[L];
      for (int l = 0; l < L; ++l) r[l] = V::Load(src + u0 + l * S);
      V::Transpose(r);
      for (int k = 0; k < L; ++k) V::Store(T + (rows + u0 + k) * L, r[k]);
    }
    rows += segRows;
  }
  return rows;
}

// Row of the transposed input holding offset o at row 0.
inline int RowOf(const FirJob* job, const int* rowBase, int o) {
  const int s = (job->nSegs > 1 && o >= job->segLo[1]) ? 1 : 0;
  return rowBase[s] + o - job->segLo[s];
}

// Rows 0 .. S - 1 of one phase into R (row J at R + J*L).
template <class V, int M, int NP, int NS>
void PhaseRows(const FirJob* job, const FirPhase* ph, const float* T, const int* rowBase, int S,
               float* R) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  constexpr int NT = NP + NS;
  const float* ra[NT > 0 ? NT : 1];
  const float* rb[NP > 0 ? NP : 1];
  for (int t = 0; t < NT; ++t) ra[t] = T + RowOf(job, rowBase, ph->offA[t]) * L;
  for (int t = 0; t < NP; ++t) rb[t] = T + RowOf(job, rowBase, ph->offB[t]) * L;
  const float* coef = ph->coef;
  for (int J = 0; J < S; J += M) {
    Reg acc[M];
    const int base = J * L;
    if (NP > 0) {
      const Reg c = V::Set1(coef[0]);
      for (int m = 0; m < M; ++m)
        acc[m] = V::Mul(c, V::Add(V::Load(ra[0] + base + m * L), V::Load(rb[0] + base + m * L)));
    } else {
      const Reg c = V::Set1(coef[0]);
      for (int m = 0; m < M; ++m) acc[m] = V::Mul(c, V::Load(ra[0] + base + m * L));
    }
    for (int t = 1; t < NP; ++t) {
      const Reg c = V::Set1(coef[t]);
      for (int m = 0; m < M; ++m)
        acc[m] =
            V::Add(acc[m],
                   V::Mul(c, V::Add(V::Load(ra[t] + base + m * L), V::Load(rb[t] + base + m * L))));
    }
    for (int t = (NP > 0 ? NP : 1); t < NT; ++t) {
      const Reg c = V::Set1(coef[t]);
      for (int m = 0; m < M; ++m) acc[m] = V::Add(acc[m], V::Mul(c, V::Load(ra[t] + base + m * L)));
    }
    for (int m = 0; m < M; ++m) V::Store(R + base + m * L, acc[m]);
  }
}

// True when pair t + 1 reads the row before pair t's first sample and the
// row after its second, for every pair (the single-rate lowpass and each
// phase of the interpolator): consecutive pairs then share all but one row
// on each side.
template <int NP>
bool Slides(const FirJob* job, const FirPhase* ph, const int* rowBase) {
  for (int t = 1; t < NP; ++t) {
    if (RowOf(job, rowBase, ph->offA[t]) != RowOf(job, rowBase, ph->offA[0]) - t) return false;
    if (RowOf(job, rowBase, ph->offB[t]) != RowOf(job, rowBase, ph->offB[0]) + t) return false;
  }
  return NP > 0;
}

// PhaseRows for a sliding phase (Slides): M rows of outputs in flight, each
// side's rows in a window of M registers that moves by one row per pair, so a
// pair loads two rows instead of 2 * M. The same operations in the same order
// as PhaseRows.
template <class V, int M, int NP, int NS>
void PhaseRowsSliding(const FirJob* job, const FirPhase* ph, const float* T, const int* rowBase,
                      int S, float* R) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  constexpr int NT = NP + NS;
  const float* ra[NT > 0 ? NT : 1];
  for (int t = 0; t < NT; ++t) ra[t] = T + RowOf(job, rowBase, ph->offA[t]) * L;
  const float* rb = T + RowOf(job, rowBase, ph->offB[0]) * L;
  const float* coef = ph->coef;
  for (int J = 0; J < S; J += M) {
    Reg acc[M];
    Reg a[M];
    Reg b[M];
    const int base = J * L;
    const Reg c = V::Set1(coef[0]);
    for (int m = 0; m < M; ++m) {
      a[m] = V::Load(ra[0] + base + m * L);
      b[m] = V::Load(rb + base + m * L);
      acc[m] = V::Mul(c, V::Add(a[m], b[m]));
    }
    // Unrolled only twice: compilers then keep the windows in registers (the
    // moves are renames) instead of reordering fully unrolled pairs around
    // spills (0.54 of peak fully unrolled, 0.82 so, lowpass at 1024 on AVX2).
#pragma GCC unroll 2
    for (int t = 1; t < NP; ++t) {
      for (int m = M - 1; m > 0; --m) a[m] = a[m - 1];
      a[0] = V::Load(ra[t] + base);
      for (int m = 0; m + 1 < M; ++m) b[m] = b[m + 1];
      b[M - 1] = V::Load(rb + base + (t + M - 1) * L);
      const Reg ct = V::Set1(coef[t]);
      for (int m = 0; m < M; ++m) acc[m] = V::Add(acc[m], V::Mul(ct, V::Add(a[m], b[m])));
    }
    for (int t = NP; t < NT; ++t) {
      const Reg ct = V::Set1(coef[t]);
      for (int m = 0; m < M; ++m)
        acc[m] = V::Add(acc[m], V::Mul(ct, V::Load(ra[t] + base + m * L)));
    }
    for (int m = 0; m < M; ++m) V::Store(R + base + m * L, acc[m]);
  }
}

// One phase's rows, sliding where the phase allows it.
template <class V, int M, int MS, int NP, int NS>
void Rows(const FirJob* job, const FirPhase* ph, const float* T, const int* rowBase, int S,
          float* R) {
  if constexpr (MS > 0 && NP > 1) {
    if (Slides<NP>(job, ph, rowBase))
      return PhaseRowsSliding<V, MS, NP, NS>(job, ph, T, rowBase, S, R);
  }
  PhaseRows<V, M, NP, NS>(job, ph, T, rowBase, S, R);
}

// Outputs handled transposed: S rows of kLanes, S a multiple of kLanes and of M
// (and of V::kSlideRows, which divides kLanes);
// shorter calls go direct, where the transposed copy would cost more than it saves.
constexpr int kMinRowsFactor = 2;

template <class V, int M>
int TransposedCount(int n) {
  constexpr int L = V::kLanes;
  constexpr int step = (L > M ? L : M) * L;
  const int main = n / step * step;
  return main / L >= kMinRowsFactor * L ? main : 0;
}

template <class V, int M, int MT, int NP, int NS>
void Dot(const FirJob* job, const float* w, float* out, int n) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int main = 0;
  if constexpr (MT > 0) {
    main = (NP + NS > 0) ? TransposedCount<V, MT>(n) : 0;
    if (main > 0) {
      const int S = main / L;
      int rowBase[2];
      float* T = job->scratch;
      const int rows = BuildTransposed<V>(job, w, S, T, rowBase);
      float* R = T + rows * L;
      Rows<V, MT, V::kSlideRows, NP, NS>(job, &job->phase[0], T, rowBase, S, R);
      for (int J0 = 0; J0 < S; J0 += L) {
        Reg r[L];
        for (int k = 0; k < L; ++k) r[k] = V::Load(R + (J0 + k) * L);
        V::Transpose(r);
        for (int l = 0; l < L; ++l) V::Store(out + l * S + J0, r[l]);
      }
    }
  }
  DotRange<V, M, NP, NS>(&job->phase[0], w, out, main, n);
}

template <class V, int M, int MT, int NP0, int NS0, int NP1, int NS1>
void Interp(const FirJob* job, const float* w, float* out, int n) {
  using Reg = typename V::Reg;
  constexpr int L = V::kLanes;
  int main = 0;
  if constexpr (MT > 0) {
    main = (NP0 + NS0 > 0 && NP1 + NS1 > 0) ? TransposedCount<V, MT>(n) : 0;
  }
  if (main > 0) {
    const int S = main / L;
    int rowBase[2];
    float* T = job->scratch;
    const int rows = BuildTransposed<V>(job, w, S, T, rowBase);
    float* Re = T + rows * L;
    float* Ro = Re + S * L;
    Rows<V, (MT > 0 ? MT : 1), V::kSlideRows, NP0, NS0>(job, &job->phase[0], T, rowBase, S, Re);
    Rows<V, (MT > 0 ? MT : 1), V::kSlideRows, NP1, NS1>(job, &job->phase[1], T, rowBase, S, Ro);
    for (int J0 = 0; J0 < S; J0 += L) {
      Reg e[L];
      Reg o[L];
      for (int k = 0; k < L; ++k) {
        e[k] = V::Load(Re + (J0 + k) * L);
        o[k] = V::Load(Ro + (J0 + k) * L);
      }
      V::Transpose(e);
      V::Transpose(o);
      for (int l = 0; l < L; ++l) {
        Reg lo, hi;
        V::Zip(e[l], o[l], lo, hi);
        V::Store(out + 2 * (l * S + J0), lo);
        V::Store(out + 2 * (l * S + J0) + L, hi);
      }
    }
  }
  InterpRange<V, M, NP0, NS0, NP1, NS1>(&job->phase[0], &job->phase[1], w, out, main, n);
}

template <class V, int M>
void DotGeneric(const FirJob* job, const float* w, float* out, int n) {
  DotRange<V, M, -1, -1>(&job->phase[0], w, out, 0, n);
}

template <class V, int M>
void InterpGeneric(const FirJob* job, const float* w, float* out, int n) {
  InterpRange<V, M, -1, -1, -1, -1>(&job->phase[0], &job->phase[1], w, out, 0, n);
}

template <class V>
void Split(const float* in, float* even, float* odd, int n) {
  constexpr int L = V::kLanes;
  int j = 0;
  for (; j + L <= n; j += L) {
    typename V::Reg e, o;
    V::Unzip(V::Load(in + 2 * j), V::Load(in + 2 * j + L), e, o);
    V::Store(even + j, e);
    V::Store(odd + j, o);
  }
  for (; j < n; ++j) {
    even[j] = in[2 * j];
    odd[j] = in[2 * j + 1];
  }
}

// Input into the work buffer: whole registers, the rest through lane masks, so
// nothing past the caller's samples is read.
template <class V>
void Copy(const float* in, float* out, int n) {
  constexpr int L = V::kLanes;
  int j = 0;
  for (; j + L <= n; j += L) V::Store(out + j, V::Load(in + j));
  if (j < n) V::StoreFirst(out + j, V::LoadFirst(in + j, n - j), n - j);
}

// Fixed-size instances for the hot shapes: the 61-tap symmetric lowpass (30 pairs
// and the centre), the 49-tap set with two leading zeros as a decimator (23 pairs
// and the centre) and as an interpolator (11 pairs and the centre; 12 pairs).
// M registers of outputs in flight on the direct way; MT1, MT2, MT3 rows on the
// transposed way for the three shapes in that order (0: never transposed), as
// measured best for each path.
template <class V, int M, int MT1, int MT2, int MT3>
FirKernelSet Select(const FirJob& job) {
  const FirPhase& a = job.phase[0];
  const FirPhase& b = job.phase[1];
  FirKernelSet k{DotGeneric<V, M>, InterpGeneric<V, M>, Split<V>, Copy<V>, false};
  if (a.nPairs == 30 && a.nSingles == 1) {
    k.dot = Dot<V, M, MT1, 30, 1>;
    k.needsScratch = MT1 > 0;
  }
  if (a.nPairs == 23 && a.nSingles == 1) {
    k.dot = Dot<V, M, MT2, 23, 1>;
    k.needsScratch = MT2 > 0;
  }
  if (a.nPairs == 11 && a.nSingles == 1 && b.nPairs == 12 && b.nSingles == 0) {
    k.interp = Interp<V, M, MT3, 11, 1, 12, 0>;
    k.needsScratch = MT3 > 0;
  }
  return k;
}

}  // namespace
}  // namespace nspfir
