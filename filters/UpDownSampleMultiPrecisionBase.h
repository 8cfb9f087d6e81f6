// The common base of the two-times stages, and as an object of its own a
// pass-through stage: DoBlock copies the block, GetNofTaps and GetDelay are 0,
// and every count is the block's own.
#pragma once

#include <cstdint>

#include "IFilterStage.h"

class CUpDownSampleMultiPrecisionBase : public IFilterStage {
 public:
  CUpDownSampleMultiPrecisionBase() = default;

  // stageStreaming 0: block-periodic, 1: streaming; reserved must be 0.
  virtual int32_t Initialize(int32_t stageStreaming, int32_t reserved);
  virtual int32_t GetNofTaps();
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const override;
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const override;
  int32_t GetShortestBlock() const override;
  // pOutSamples must not overlap the input; how many floats it must hold
  // depends on the stage (n for this one).
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples) override;
  void Restart() override;
  // Streaming: the input instant, in input samples, that output 0 stands for;
  // output s of an interpolator stands for input s/2 + GetDelay(), output m of
  // a decimator for input 2m + GetDelay().
  virtual int32_t GetDelay() const;
  double ToInputInstant(double outputInstant) const override;
};
