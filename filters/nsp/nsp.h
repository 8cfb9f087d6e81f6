// Our FIR library: buffers, double-precision lowpass design with a Kaiser window,
// and single-rate and two-times multi-rate block FIR filtering whose delay line
// lives in a state record of its own.
//
// Names keep the vendor library's pattern: nsp, then the data type (s single,
// d double precision), then b for a block call that processes many samples at
// once, then the operation: Fir a FIR filter, FirInitMr its multi-rate (Mr)
// form with up and down factors, FirSetDlyl its delay line (Dlyl), WinKaiser a
// Kaiser window, Malloc and Free the aligned sample buffers.
//
// Conventions:
//  - Delay lines are given oldest sample first; the last one is the sample
//    immediately before the next input.
//  - Down factor 2, phase 1: each output is the filtered value at the second
//    sample of each input pair. Up factor 2, phase 1: each input occupies the
//    second slot of its pair of output instants, the first slot holding zero.
//    Phases count from the first sample fed after the delay line was loaded.
//  - Each output's terms are summed in one fixed order on every code path, so
//    every SIMD path gives the bits of the scalar reference.
#pragma once

#include <cstddef>

struct NspFirPlan;

// Filter state. Callers hold it by value, zero-initialised ({}), set it up with
// nspsFirInit or nspsFirInitMr and release it with nspFirFree. Callers touch no
// field. Initialising overwrites the record: free a live state first.
struct NSPFirState {
  int tapsLen = 0;
  int upFactor = 1, upPhase = 0, downFactor = 1, downPhase = 0;
  int historyLen = 0;          // delay-line length nspsFirSetDlyl expects
  NspFirPlan* plan = nullptr;  // owned: taps, term tables, kernels, work buffer
};

// Status results.
constexpr int NSP_StsOk = 0;
constexpr int NSP_StsBadArg = -5;
constexpr int NSP_StsNoMem = -9;

// 64-byte aligned buffer of length floats; null for length < 1, too large, or no memory.
float* nspsMalloc(int length);
void nspFree(void* ptr);

// Linear-phase lowpass, cutoff as a fraction of the sampling rate. winType 0 is
// the rectangular window; doNormal 1 scales the taps to unit gain at DC.
int nspdFirLowpass(double rfreq, double* taps, int tapsLen, int winType, int doNormal);
// Multiplies vector in place by I0(alpha*sqrt(h^2 - (n - h)^2)) / I0(alpha*h), h = (len - 1)/2.
int nspdWinKaiser(double* vector, int len, double alpha);

// dlyVals holds the delay line nspsFirSetDlyl takes, or is null for zeros.
int nspsFirInit(const float* taps, int tapsLen, const float* dlyVals, NSPFirState* statePtr);
// Supported: (up 1, phase 0, down 2, phase 1) and (up 2, phase 1, down 1, phase 0).
int nspsFirInitMr(const float* taps, int tapsLen, const float* dlyVals, int upFactor, int upPhase,
                  int downFactor, int downPhase, NSPFirState* statePtr);
// Delay line of historyLen samples: tapsLen - 1 (single rate), tapsLen (down 2),
// (tapsLen + 1) / 2 (up 2).
void nspsFirSetDlyl(const float* dlyl, NSPFirState* statePtr);
// numIters outputs (single rate), numIters outputs from 2*numIters inputs (down 2),
// or 2*numIters outputs from numIters inputs (up 2). Input and output must not overlap.
void nspsbFir(NSPFirState* statePtr, const float* inSamps, float* outSamps, int numIters);
// One call over the samples inA[0 .. lenA - 1] followed by inB[0 .. lenB - 1]: the
// same outputs as nspsbFir over their concatenation, without the caller joining
// them. lenA + lenB must be a whole number of iterations (even for down 2); any
// other lengths do nothing.
void nspsbFirJoined(NSPFirState* statePtr, const float* inA, int lenA, const float* inB, int lenB,
                    float* outSamps);
void nspFirFree(NSPFirState* statePtr);
