// Halves the sampling rate with the fixed 49-tap lowpass, computing only the
// outputs it keeps.
//
// Block-periodic: y[m] = sum_k h[k] x[(2m + 25 - k) mod n], m = 0 .. ceil(n/2) - 1,
// output m centred on x[2m]. Streaming: the first block gives its first 49
// samples to the history and an odd sample waits for the next block; across
// the stream y[m] = sum_k h[k] x[2m + 50 - k], output m centred on input 2m + 25.
// Every block needs at least 50 samples and yields at most (n + 1) / 2 outputs.
// Counts: a first block of GetMinimumNofInputSamples(r) samples yields r
// outputs or more, and no shorter one does.
#pragma once

#include "UpDownSampleMultiPrecisionBase.h"

#include "nspMemory.h"

class CDownSampleMultiPrecision : public CUpDownSampleMultiPrecisionBase {
 public:
  CDownSampleMultiPrecision() = default;

  // May be called again: the stage then starts a new stream. Arguments out of
  // range are refused with -1 and change nothing; a build that fails (no
  // memory) leaves the stage unconfigured.
  int32_t Initialize(int32_t stageStreaming, int32_t reserved) override;
  int32_t GetNofTaps() override;
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const override;
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const override;
  // 50: a block of 49 is refused although the stage has 49 taps.
  int32_t GetShortestBlock() const override;
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples) override;
  void Restart() override;
  // 25: output m of a stream is centred on input 2m + 25.
  int32_t GetDelay() const override;
  // Output m stands for input 2m + 25.
  double ToInputInstant(double outputInstant) const override;

 private:
  bool primed = false;
  bool blockPeriodic = false;
  int32_t nofTaps = 0;
  NspFirStatePtr firState;
  // Samples after the last whole pair (0 or 1); the waiting one is pairBuffer[0].
  int32_t leftoverCount = 0;
  float pairBuffer[2] = {};
};
