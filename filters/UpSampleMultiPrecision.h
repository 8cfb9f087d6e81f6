// Doubles the sampling rate with the fixed 49-tap lowpass, its taps doubled so
// that each output phase has unit gain; the inserted zeros are never multiplied.
//
// Block-periodic: 2n outputs, y[2t] centred on x[t] and y[2t + 1] halfway to
// x[t + 1] (x[0] after x[n - 1]). Streaming: the first block gives its first 25
// samples to the history and yields 2(n - 25), later blocks 2n; across the
// stream y[2t] is centred on input t + 12. Every block needs at least 50 samples.
// Counts: a first block of GetMinimumNofInputSamples(r) samples yields r
// outputs or more; a block of n writes at most 2n.
#pragma once

#include "UpDownSampleMultiPrecisionBase.h"

#include "nspMemory.h"

class CUpSampleMultiPrecision : public CUpDownSampleMultiPrecisionBase {
 public:
  CUpSampleMultiPrecision() = default;

  // May be called again: the stage then starts a new stream. Arguments out of
  // range are refused with -1 and change nothing; a build that fails (no
  // memory) leaves the stage unconfigured.
  int32_t Initialize(int32_t stageStreaming, int32_t reserved) override;
  int32_t GetNofTaps() override;
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const override;
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const override;
  // 50: a block of 49 is refused although the stage has 49 taps.
  int32_t GetShortestBlock() const override;
  // pOutSamples holds 2 * NoOfInSamples floats.
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples) override;
  void Restart() override;
  // 12: output 2t of a stream is centred on input t + 12.
  int32_t GetDelay() const override;
  // Output s stands for input s / 2 + 12.
  double ToInputInstant(double outputInstant) const override;

 private:
  bool primed = false;
  bool blockPeriodic = false;
  int32_t nofTaps = 0;
  NspFirStatePtr firState;
};
