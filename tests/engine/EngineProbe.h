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
  const float* history() const { return e.history; }
  const float* phaseRow(int j) const { return e.phaseTable[j]; }
  const float* differenceRow(int j) const { return e.phaseDifferenceTable[j]; }
  const double* phaseRowWide(int j) const { return e.phaseTableWide[j]; }
  const double* differenceRowWide(int j) const { return e.phaseDifferenceTableWide[j]; }
  const float* window() const { return e.window; }
  float rateFactor() const { return e.rateFactor; }
  float inputNyquist() const { return e.inputNyquist; }
  float outputNyquist() const { return e.outputNyquist; }
  float passbandEdge() const { return e.passbandEdge; }
  float normalisedCutoff() const { return e.normalisedCutoff; }
  float workingCutoff() const { return e.workingCutoff; }
  bool useChain() const { return e.useChain != 0; }
  bool useLowpass() const { return e.useLowpass != 0; }
  int32_t blockOutputCount() const { return e.blockOutputCount; }
  int32_t wrapAllowance() const { return e.wrapAllowance; }
  int32_t nofUpStages() const { return e.nofUpStages; }
  int32_t nofDownStages() const { return e.nofDownStages; }
  bool hasChain() const { return e.chain != nullptr && e.chainBuffer != nullptr; }
  bool hasLowpass() const { return e.lowpass != nullptr && e.lowpassBuffer != nullptr; }
  int32_t chainBufferLength() const { return e.chainBufferLength; }
  int32_t lowpassBufferLength() const { return e.lowpassBufferLength; }

  void setHistory(const float* values) {
    for (int i = 0; i < CResampleEngine::kHistory; ++i) e.history[i] = values[i];
  }
  // A configured block-periodic engine, as far as the window rules see it.
  void setBlockPeriodic(int32_t wrapAllowance) {
    e.initialised = -1;
    e.blockPeriodic = -1;
    e.wrapAllowance = wrapAllowance;
  }

 private:
  CResampleEngine& e;
};
