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

// What a kernel call works on: the phases (the second only for up 2), the ranges
// of work-buffer offsets the terms read (one, or two for the even and odd halves
// of a decimator), and scratch memory of nspScratchFloats floats.
struct FirJob {
  FirPhase phase[2];
  int nSegs = 0;
  int segLo[2] = {0, 0};
  int segHi[2] = {0, 0};
  float* scratch = nullptr;
};

// out[i] = phase 0 at output i, i = 0 .. n - 1.
using FirDotFn = void (*)(const FirJob* job, const float* w, float* out, int n);
// out[2i] = phase 0 at i, out[2i + 1] = phase 1 at i, i = 0 .. n - 1.
using FirInterpFn = void (*)(const FirJob* job, const float* w, float* out, int n);
// even[j] = in[2j], odd[j] = in[2j + 1], j = 0 .. n - 1.
using FirSplitFn = void (*)(const float* in, float* even, float* odd, int n);
// out[j] = in[j], j = 0 .. n - 1; reads and writes nothing else.
using FirCopyFn = void (*)(const float* in, float* out, int n);

struct FirKernelSet {
  FirDotFn dot;
  FirInterpFn interp;
  FirSplitFn split;
  FirCopyFn copy;
  bool needsScratch;  // the kernels use FirJob::scratch
};

// Kernels for the job's term counts: compile-time sizes for the hot shapes, a
// generic loop otherwise.
FirKernelSet nspKernelsScalar(const FirJob& job);
FirKernelSet nspKernelsSse2(const FirJob& job);
FirKernelSet nspKernelsAvx2(const FirJob& job);
FirKernelSet nspKernelsAvx512(const FirJob& job);

// Scratch floats any path needs for calls of up to maxCount outputs (or inputs, up 2).
inline int nspScratchFloats(const FirJob& job, int maxCount) {
  int longest = 0;
  for (int s = 0; s < job.nSegs; ++s) {
    const int len = job.segHi[s] - job.segLo[s] + 1;
    if (len > longest) longest = len;
  }
  return job.nSegs * (16 * (longest + 16) + maxCount) + 2 * maxCount + 64;
}
