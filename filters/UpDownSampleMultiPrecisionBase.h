// The common interface of the two-times stages, and as an object of its own a
// pass-through stage: DoBlock copies the block, GetNofTaps is 0.
#pragma once

#include <cstdint>

class CUpDownSampleMultiPrecisionBase {
public:
  CUpDownSampleMultiPrecisionBase() = default;
  CUpDownSampleMultiPrecisionBase(const CUpDownSampleMultiPrecisionBase&) = delete;
  CUpDownSampleMultiPrecisionBase& operator=(const CUpDownSampleMultiPrecisionBase&) = delete;

  // stageStreaming 0: block-periodic, 1: streaming; reserved must be 0.
  virtual int32_t Initialize(int32_t stageStreaming, int32_t reserved);
  virtual int32_t GetNofTaps();
  // pOutSamples must not overlap the input; how many floats it must hold
  // depends on the stage (n for this one).
  virtual int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                          float* pOutSamples);
  virtual ~CUpDownSampleMultiPrecisionBase() = default;
};
