// Read access to the engine's private state, and the few settings the tests
// need to put it into states no public call reaches directly.
#pragma once

#include <cstdint>

#include "ResampleEngine.h"

class CResampleEngineProbe {
 public:
  explicit CResampleEngineProbe(CResampleEngine& engine) : e(engine) {}

  bool initialised() const { return e.initialised != 0; }
  float step() const { return e.step; }
  float nominalStep() const { return e.nominalStep; }
  float carry() const { return e.carry; }
  int32_t outputIndex() const { return e.outputIndex; }
  int32_t primingCount() const { return e.primingCount; }
  int32_t flushLength() const { return e.flushLength; }
  int32_t flushBlockLength() const { return e.flushBlockLength; }
  const float* history() const { return e.kernel.history; }
  const float* phaseRow(int j) const { return CResampleKernel::SharedTables().phase[j]; }
  const float* differenceRow(int j) const { return CResampleKernel::SharedTables().difference[j]; }
  const double* phaseRowWide(int j) const { return CResampleKernel::SharedTables().phaseWide[j]; }
  const double* differenceRowWide(int j) const {
    return CResampleKernel::SharedTables().differenceWide[j];
  }
  const float* window() const { return e.kernel.window; }
  kernel_batch::Fn batchKernel() const { return e.kernel.batch; }
  float rateFactor() const { return plan().rateFactor; }
  float inputNyquist() const { return plan().inputNyquist; }
  float outputNyquist() const { return plan().outputNyquist; }
  float passbandEdge() const { return plan().passbandEdge; }
  float normalisedCutoff() const { return plan().normalisedCutoff; }
  float workingCutoff() const { return plan().workingCutoff; }
  bool useChain() const { return plan().useChain; }
  bool useLowpass() const { return plan().useLowpass; }
  int32_t blockOutputCount() const { return e.blockOutputCount; }
  int32_t wrapAllowance() const { return e.wrapAllowance; }
  int32_t nofUpStages() const { return plan().nofUpStages; }
  int32_t nofDownStages() const { return plan().nofDownStages; }
  bool hasChain() const { return e.frontEnd.chain.IsInitialised() && chainBufferLength() > 0; }
  bool hasLowpass() const {
    return e.frontEnd.lowpass.IsInitialised() && lowpassBufferLength() > 0;
  }
  int32_t chainBufferLength() const { return BufferLength(e.frontEnd.chain); }
  int32_t lowpassBufferLength() const { return BufferLength(e.frontEnd.lowpass); }

  void setHistory(const float* values) {
    for (int i = 0; i < CResampleEngine::kHistory; ++i) e.kernel.history[i] = values[i];
  }
  // A configured block-periodic engine, as far as the window rules see it.
  void setBlockPeriodic(int32_t wrapAllowance) {
    e.initialised = -1;
    e.blockPeriodic = -1;
    e.wrapAllowance = wrapAllowance;
  }

 private:
  const CResampleFrontEnd::Plan& plan() const { return e.frontEnd.GetPlan(); }
  // The length of the buffer the front end's pipeline gives this stage; 0
  // when the stage is not in it or the pipeline is not built.
  int32_t BufferLength(const IFilterStage& stage) const {
    const CStagePipeline& stages = e.frontEnd.stages;
    for (int32_t i = 0; i < stages.GetNofStages(); ++i)
      if (stages.GetStage(i) == &stage) return stages.GetBufferLength(i);
    return 0;
  }

  CResampleEngine& e;
};
