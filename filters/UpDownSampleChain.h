// Moves a signal by whole octaves: k interpolating stages raise the rate by
// 2^k, or k decimating stages lower it by 2^k. All stages share one mode.
// With neither kind requested the chain is a single pass-through stage.
//
// Counts: GetMaximumNofOutputSamples(n) bounds what a block of n samples makes
// the chain write (pOutSamples must hold that many floats).
// GetMinimumNofInputSamples(r) is a block size with which a first block passes
// every stage and yields at least r outputs; a downward chain reports the
// exact figure (each stage's own rule, from the last stage back), an upward
// chain a figure with some margin.
// Blocks longer than maxNofInputSamples of Initialize are rejected with -2.
#pragma once

#include <cstdint>
#include <memory>

#include "IFilterStage.h"
#include "UpDownSampleMultiPrecisionBase.h"
#include "nspMemory.h"

class CUpDownSampleChain : public IFilterStage {
 public:
  CUpDownSampleChain() = default;

  // Arguments out of range are refused with -1 and change nothing; a build that
  // fails (no memory) leaves the chain unconfigured.
  int32_t Initialize(int32_t stageStreaming, int32_t reserved, int32_t nofUpStages,
                     int32_t nofDownStages, int32_t maxNofInputSamples);
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const override;
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const override;
  // The first stage's: 50, or 0 for the pass-through chain.
  int32_t GetShortestBlock() const override;
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples) override;
  // Starts a new stream in every stage.
  void Restart() override;
  // Streaming: the stages' maps composed, as one geometric series.
  double ToInputInstant(double outputInstant) const override;
  // Frees whatever the chain holds; safe after a failed or absent Initialize.
  void Release();

  bool IsInitialised() const { return initialised; }

  // The most stages a chain takes: more octaves than any 32-bit rate ratio spans.
  static constexpr int32_t kMaxNofStages = 31;

 private:
  bool initialised = false;
  bool downward = false;
  bool passThrough = false;
  int32_t nofStages = 0;
  int32_t maxInputCount = 0;
  std::unique_ptr<std::unique_ptr<CUpDownSampleMultiPrecisionBase>[]> stages;
  // Stage i writes buffer i mod 2 and reads what stage i - 1 wrote; the last
  // stage writes the caller's buffer.
  NspSamplesPtr workBuffers[2];
};
