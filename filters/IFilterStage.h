// IFilterStage: the contract of a filter stage, as whatever strings stages
// together (the octave chain, a stage pipeline) uses it. The lowpass stage,
// the two-times stages, the pass-through stage and the octave chain each
// implement it; how a stage is configured is its own (Initialize differs).
//
// Blocks. DoBlock reads NoOfInSamples samples and writes its outputs into a
// caller-owned buffer that does not overlap the input, storing their count.
// Streaming stages treat consecutive blocks as one signal; the first block of
// a stream fills the stage's history and yields fewer outputs.
// Counts. Every query returns a count (>= 0) or a negative status of
// Status.h. GetMaximumNofOutputSamples(n) bounds what a block of n samples
// makes the stage write: it sizes the output buffer. GetMinimumNofInputSamples(r)
// is a first block that yields at least r outputs, by the stage's own rule,
// which need not include the shortest block the stage takes: DoBlock refuses
// every block shorter than GetShortestBlock().
// Instants. ToInputInstant maps an output instant of a stream to the input
// instant it stands for, both in samples from the stream's first sample at
// their own rates. Every stage is linear-phase, so the map is the output
// instant times the rate ratio plus the stage's delay.
// Restart. The next block starts a new stream with the same taps; nothing is
// allocated and nothing can fail.
#pragma once

#include <cstdint>

class IFilterStage {
 public:
  IFilterStage(const IFilterStage&) = delete;
  IFilterStage& operator=(const IFilterStage&) = delete;
  virtual ~IFilterStage() = default;

  virtual int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const = 0;
  virtual int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const = 0;
  virtual int32_t GetShortestBlock() const = 0;
  virtual int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                          float* pOutSamples) = 0;
  virtual void Restart() = 0;
  virtual double ToInputInstant(double outputInstant) const = 0;

 protected:
  IFilterStage() = default;
};
