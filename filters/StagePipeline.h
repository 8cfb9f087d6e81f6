// CStagePipeline: filter stages in processing order, each writing into a
// buffer of its own that the next one reads; the last buffer is the
// pipeline's output, read in place. The stages belong to the caller, who
// configures them, appends them and releases them; the pipeline owns the
// buffers (from the FIR library's allocator).
//
// Build sizes every buffer for blocks of at most maxNofInputSamples: stage i
// gets GetMaximumNofOutputSamples of what stage i - 1 can write (at least one
// sample). A block passes every stage once, in order. Counts and instants walk
// the list backwards: the input a first block needs for r outputs of the last
// stage (each stage's rule, raised to its shortest block), and the input
// instant an output instant of the last stage stands for.
//
// An empty pipeline passes its input through. Until Build succeeds, and after
// Release, a pipeline with stages refuses blocks (-2) and counts (-3).
#pragma once

#include <cstdint>

#include "IFilterStage.h"
#include "nspMemory.h"

class CStagePipeline {
 public:
  static constexpr int32_t kMaxNofStages = 4;

  CStagePipeline() = default;
  CStagePipeline(const CStagePipeline&) = delete;
  CStagePipeline& operator=(const CStagePipeline&) = delete;

  // Appends a stage after the others; -1 when the list is full. The pipeline
  // must be built again.
  int32_t Append(IFilterStage* stage);
  // Allocates the buffers for the stages as configured now; 0, or -1 (a stage
  // cannot count, or no memory) with no buffer kept.
  int32_t Build(int32_t maxNofInputSamples);
  // Frees the buffers; the stages stay in the list.
  void Release();
  // Frees the buffers and forgets the stages.
  void Clear();
  // Every stage starts a new stream.
  void Restart();

  // Passes n samples through every stage: *ppBlock and *pCount then name the
  // last stage's output (the input itself when there is no stage). 0, or -2
  // when the block is negative, longer than the buffers were built for, or
  // refused by a stage, whatever its status.
  int32_t PassBlock(int32_t n, const float* pIn, const float** ppBlock, int32_t* pCount);
  // Input samples a first block needs for the last stage to write
  // outputCount samples; a negative status when a stage cannot count them.
  int32_t ToInputCount(int32_t outputCount) const;
  // The input instant an output instant of a stream stands for.
  double ToInputInstant(double outputInstant) const;

  int32_t GetNofStages() const { return nofStages; }
  const IFilterStage* GetStage(int32_t i) const { return steps[i].stage; }
  // Samples stage i's buffer holds; 0 while unbuilt.
  int32_t GetBufferLength(int32_t i) const { return steps[i].bufferLength; }
  bool IsBuilt() const { return built; }

 private:
  struct Step {
    IFilterStage* stage = nullptr;
    NspSamplesPtr buffer;
    int32_t bufferLength = 0;
  };

  Step steps[kMaxNofStages];
  int32_t nofStages = 0;
  int32_t maxNofInputSamples = 0;
  bool built = false;
};
