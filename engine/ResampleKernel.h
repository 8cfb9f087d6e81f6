// CResampleKernel: the 14-tap, 21-phase interpolation kernel. Its tables are
// built once per process and shared read-only by every kernel; each kernel
// keeps only the 13 history samples of its stream and a window scratch.
//
// Operations. GetCoefficients interpolates the 14 coefficients of a read
// position between two phase rows; GetInputWindow forms the 14 samples the
// coefficients meet, from the block, the history (streaming) or the block's
// other end (block-periodic); DotProduct sums their products. Produce makes a
// run of outputs with these rules, handing runs whose windows lie inside the
// block to the batch path of the CPU, which gives the same bits. Evaluate
// does the same for outputs whose positions the caller places one by one.
// Both also serve several channels read at the same positions: each output's
// position and coefficients are formed once for all of them, and each
// channel gets the bits it would get alone.
#pragma once

#include <cstdint>

#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

class CResampleKernel {
 public:
  static constexpr int32_t kTaps = 14;
  static constexpr int32_t kPhases = 21;
  static constexpr int32_t kKernelDelay = 6;
  static constexpr int32_t kHistory = kTaps - 1;
  // Rows padded to 16 singles (the pad zero) so whole vectors can be loaded.
  static constexpr int32_t kRowStride = 16;
  static constexpr int32_t kColumnLength = 32;

  struct Tables {
    alignas(64) float phase[kPhases][kRowStride];
    alignas(64) float difference[kPhases - 1][kRowStride];
    // Rows 0 to 19 of both tables as doubles (exact), for the batch kernel.
    alignas(64) double phaseWide[kPhases - 1][kRowStride];
    alignas(64) double differenceWide[kPhases - 1][kRowStride];
    // The same rows by tap (rows 0 to 19 of a tap, then zeros), for the batch kernel.
    alignas(64) float phaseColumns[kTaps][kColumnLength];
    alignas(64) float differenceColumns[kTaps][kColumnLength];
  };
  // The tables every kernel reads, built on first use.
  static const Tables& SharedTables();

  CResampleKernel();

  // Takes the batch path the FIR library would take for states set up now
  // (the best one, or the one forced for tests and benchmarks).
  void SelectPath();
  // Zeros the history: the samples before a stream's first block.
  void ClearHistory();

  // First window index and the 14 coefficients for a read position. Positions
  // below -14 read as -14, positions of 2^31 or more, infinities and NaN as the
  // largest single below 2^31; both give phase row 0.
  void GetCoefficients(float position, int32_t* pFirstIndex, float* pCoefficients) const;
  // -1 with *ppWindow pointing at the 14 window samples, or 0 when the window
  // cannot be formed from this block (for a streaming window past the block
  // end the block's tail then goes into history). A block-periodic window may
  // wrap past the block end by up to wrapAllowance samples.
  int32_t GetInputWindow(const float* samples, int32_t count, int32_t firstIndex, bool periodic,
                         int32_t wrapAllowance, const float** ppWindow);
  float DotProduct(const float* pCoefficients, const float* pWindow) const;

  struct Run {
    const float* block;
    int32_t count;
    int32_t lastOutput;  // m of the output before the first one of the run
    float step;
    float carry;    // output m is read at single(m * step + carry)
    int32_t limit;  // outputs at most
    bool periodic;
    int32_t wrapAllowance;
  };
  // Writes outputs m = lastOutput + 1, ... until a window cannot be formed or
  // limit outputs are written; returns their count and in *pEndPosition the
  // read position of the output that stopped the run.
  int32_t Produce(const Run& run, float* pOutSamples, float* pEndPosition);

  // Channels of one stream read at the same positions: each has its block
  // (of the run's count), its 13 history samples and its outputs.
  struct Channels {
    int32_t count;
    const float* const* blocks;
    float* const* histories;
    float* const* outs;
  };
  // Produce for every channel at once (run.block is not read, nor this
  // kernel's own history): the same count and end position for all, and for
  // each channel the outputs and history a kernel of its own would give.
  int32_t Produce(const Run& run, const Channels& channels, float* pEndPosition);

  // Output k < n read at block position pIndex[k] + pFraction[k]: the bits
  // of GetCoefficients(pFraction[k]) and DotProduct with the window moved by
  // pIndex[k], on the batch path of the CPU. Stops before the first output
  // whose fraction is not in [0, 1] or whose window does not lie inside the
  // block of count samples; returns the number of outputs written.
  int32_t Evaluate(const float* block, int32_t count, const int32_t* pIndex, const float* pFraction,
                   int32_t n, float* pOutSamples) const;
  // Evaluate for channels blocks of count samples each, read at the same
  // positions; outputs into pOut[c].
  int32_t Evaluate(int32_t channels, const float* const* blocks, int32_t count,
                   const int32_t* pIndex, const float* pFraction, int32_t n,
                   float* const* pOut) const;

 private:
  friend class CResampleEngineProbe;

  // GetInputWindow with the given history and window scratch.
  static int32_t FormWindow(const float* samples, int32_t count, int32_t firstIndex, bool periodic,
                            int32_t wrapAllowance, float* history, float* window,
                            const float** ppWindow);
  kernel_batch::Tables BatchTables() const;

  const Tables& tables;
  kernel_batch::Fn batch;
  kernel_batch::PlacedFn placed;
  alignas(32) float coefficients[kTaps];
  alignas(32) float window[kTaps];
  float history[kHistory];
};
