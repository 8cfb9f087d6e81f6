// The common interface of the two-times stages, and as an object of its own a
// pass-through stage: DoBlock copies the block, GetNofTaps and GetDelay are 0.
#pragma once

#include <cstdint>

class CUpDownSampleMultiPrecisionBase {
 public:
  CUpDownSampleMultiPrecisionBase() = default;
  CUpDownSampleMultiPrecisionBase(const CUpDownSampleMultiPrecisionBase&) = delete;
  CUpDownSampleMultiPrecisionBase& operator=(const CUpDownSampleMultiPrecisionBase&) = delete;
  virtual ~CUpDownSampleMultiPrecisionBase() = default;

  // stageStreaming 0: block-periodic, 1: streaming; reserved must be 0.
  virtual int32_t Initialize(int32_t stageStreaming, int32_t reserved);
  virtual int32_t GetNofTaps();
  // pOutSamples must not overlap the input; how many floats it must hold
  // depends on the stage (n for this one).
  virtual int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                          float* pOutSamples);
  // Starts a new stream with the same taps: the next block primes the history
  // again. Allocates nothing and cannot fail.
  virtual void Restart();
  // Streaming: the input instant, in input samples, that output 0 stands for;
  // output s of an interpolator stands for input s/2 + GetDelay(), output m of
  // a decimator for input 2m + GetDelay().
  virtual int32_t GetDelay() const;
};
