// Moves a signal by whole octaves: k interpolating stages raise the rate by
// 2^k, or k decimating stages lower it by 2^k. All stages share one mode.
// With neither kind requested the chain is a single pass-through stage.
//
// Counts: GetMaximumNofOutputSamples(n) bounds what a block of n samples makes
// the chain write (pOutSamples must hold that many floats).
// GetMinimumNofInputSamples(r) is a block size with which a first block passes
// every stage and yields at least r outputs; a downward chain reports the
// exact figure, an upward chain a figure with some margin.
// Blocks longer than maxNofInputSamples of Initialize are rejected with -2.
#pragma once

#include <cstdint>

class CUpDownSampleMultiPrecisionBase;

class CUpDownSampleChain {
public:
  CUpDownSampleChain() = default;
  ~CUpDownSampleChain() { Release(); }
  CUpDownSampleChain(const CUpDownSampleChain&) = delete;
  CUpDownSampleChain& operator=(const CUpDownSampleChain&) = delete;

  int32_t Initialize(int32_t stageStreaming, int32_t reserved, int32_t nofUpStages,
                     int32_t nofDownStages, int32_t maxNofInputSamples);
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples);
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples);
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples);
  // Frees whatever the chain holds; safe after a failed or absent Initialize.
  void Release();

  // The most stages a chain takes: more octaves than any 32-bit rate ratio spans.
  static constexpr int32_t kMaxNofStages = 31;

  bool initialised = false;
  bool downward = false;
  int32_t nofStages = 0;
  CUpDownSampleMultiPrecisionBase** stages = nullptr;
  const float** stageInputs = nullptr;
  float** stageOutputs = nullptr;
  int32_t** stageInputCounts = nullptr;
  int32_t** stageOutputCounts = nullptr;
  float* workBuffers[2] = {};
  int32_t* workCounts[2] = {};

private:
  int32_t maxInputCount = 0;
  bool streamingStages = false;
};
