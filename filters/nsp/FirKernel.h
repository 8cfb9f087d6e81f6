// The FIR inner loops behind nspsbFir, one set per instruction-set path.
//
// Every output is one fixed sequence of single-precision operations, decided by
// the taps alone: the symmetric pairs c * (w[a + i] + w[b + i]) in order, then the
// unpaired terms c * w[a + i] in order, the first term starting the sum and each
// later term added to it. No path reorders, splits or fuses these operations, so
// all paths give the same bits.
#pragma once

struct FirPhase {
  int nPairs = 0;
  int nSingles = 0;
  const float* coef = nullptr;  // nPairs + nSingles, pairs first
  const int* offA = nullptr;    // nPairs + nSingles offsets into the work buffer
  const int* offB = nullptr;    // nPairs partner offsets
};

// out[i] = phase value at output i, i = 0 .. n - 1.
using FirDotFn = void (*)(const FirPhase* ph, const float* w, float* out, int n);
// out[2i] = even phase at i, out[2i + 1] = odd phase at i, i = 0 .. n - 1.
using FirInterpFn = void (*)(const FirPhase* even, const FirPhase* odd, const float* w,
                             float* out, int n);

struct FirKernelSet {
  FirDotFn dot;
  FirInterpFn interp;
};

// Kernels for the given term counts: compile-time sizes for the hot shapes,
// a generic loop otherwise.
FirKernelSet nspKernelsScalar(const FirPhase& a, const FirPhase& b);
FirKernelSet nspKernelsSse2(const FirPhase& a, const FirPhase& b);
FirKernelSet nspKernelsAvx2(const FirPhase& a, const FirPhase& b);
FirKernelSet nspKernelsAvx512(const FirPhase& a, const FirPhase& b);
