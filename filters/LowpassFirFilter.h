// The 61-tap single-rate lowpass in front of the interpolation kernel.
//
// Block-periodic (stageStreaming 0): each block is one period of a periodic
// signal, y[j] = sum_k h[k] x[(j + 30 - k) mod n]; nothing carries over.
// Streaming (stageStreaming 1): the blocks are one signal; the first block
// gives up its first 60 samples to the history, so across the stream
// y[m] = sum_k h[k] x[m + 60 - k], output m centred on input m + 30.
// Blocks shorter than 61 samples are rejected in both modes.
#pragma once

#include <cstdint>

#include "IFilterStage.h"
#include "nspMemory.h"

class CLowpassFirFilter : public IFilterStage {
 public:
  CLowpassFirFilter() = default;

  // cutoff: passband edge as a fraction of the Nyquist frequency, 0.3 .. 0.6.
  // Arguments out of range are refused with -1 and change nothing; a build that
  // fails (no memory) leaves the stage unconfigured.
  int32_t Initialize(float cutoff, int32_t stageStreaming, int32_t reserved);
  // Input samples a first block must hold to yield that many outputs; the
  // block-periodic rule is the count itself, below the shortest block.
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const override;
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const override;
  // 61, the taps, in both modes.
  int32_t GetShortestBlock() const override;
  // pOutSamples holds at least NoOfInSamples floats and does not overlap the input.
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples) override;
  // Does nothing when unconfigured.
  void Restart() override;
  // Output m of a stream stands for input m + 30.
  double ToInputInstant(double outputInstant) const override;
  // Frees the library state when configured; safe to call at any time.
  void Release();

  bool IsInitialised() const { return static_cast<bool>(firState); }
  bool IsBlockPeriodic() const { return blockPeriodic; }
  // Whether the next streaming block continues a stream.
  bool IsPrimed() const { return primed; }
  int32_t GetNofTaps() const { return nofTaps; }
  // Input instant that output 0 of a stream stands for (30 for the 61 taps).
  int32_t GetDelay() const { return delay; }

 private:
  bool blockPeriodic = false;
  bool primed = false;
  int32_t nofTaps = 0;
  int32_t delay = 0;
  NspFirStatePtr firState;
};
