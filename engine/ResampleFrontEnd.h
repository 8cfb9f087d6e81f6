// CResampleFrontEnd: what stands before the kernel in modes 1 to 3. It plans
// the stages from the rates (an octave chain that brings the passband edge to
// between 0.3 and 0.6 of the kernel-stage Nyquist frequency, then the lowpass
// stage), owns and configures them, and lists the planned ones in a stage
// pipeline, which gives each its buffer, passes blocks through them and
// converts counts and instants between the engine input and the kernel.
#pragma once

#include <cstdint>

#include "LowpassFirFilter.h"
#include "StagePipeline.h"
#include "UpDownSampleChain.h"

class CResampleFrontEnd {
 public:
  // The kernel's band limit: the passband edge at the kernel lies between half
  // of it and it.
  static constexpr float kBandLimit = 0.6f;

  struct Plan {
    bool useChain = false;
    bool useLowpass = false;
    int32_t stageStreaming = 0;
    float inputNyquist = 0.0f;
    float outputNyquist = 0.0f;
    float passbandEdge = 0.0f;
    float normalisedCutoff = 0.0f;  // passband edge / input Nyquist frequency
    float workingCutoff = 0.0f;     // the same at the kernel stage
    float rateFactor = 1.0f;        // kernel-stage rate / input rate
    int32_t nofUpStages = 0;
    int32_t nofDownStages = 0;
  };
  // The stages for these rates; no stages at all without a front end.
  static Plan MakePlan(int32_t InputSampleRate, int32_t OutputSampleRate, bool frontEnd,
                       bool streaming);

  CResampleFrontEnd() = default;
  CResampleFrontEnd(const CResampleFrontEnd&) = delete;
  CResampleFrontEnd& operator=(const CResampleFrontEnd&) = delete;

  // Builds the planned stages for blocks of at most maxNofInputSamples; 0, or
  // -1 with no stage kept (the plan stays readable, and blocks are refused).
  int32_t Build(const Plan& plan, int32_t maxNofInputSamples);
  void Release();
  // Every stage starts a new stream; allocates nothing and cannot fail.
  void Restart();
  bool IsActive() const { return stages.GetNofStages() > 0; }
  const Plan& GetPlan() const { return plan; }

  // Passes n samples through the stages: *ppBlock and *pCount then name the
  // kernel-stage block (the input itself without stages). 0, or -2 when a
  // stage refuses the block.
  int32_t Pass(int32_t n, const float* pIn, const float** ppBlock, int32_t* pCount);
  // Engine-input samples a first block needs to give the kernel kernelCount
  // samples; a negative status when a stage cannot count them.
  int32_t ToEngineInputCount(int32_t kernelCount) const;
  // The engine-input instant a kernel-stage instant of a stream stands for.
  double ToInputInstant(double kernelInstant) const;

 private:
  friend class CResampleEngineProbe;

  int32_t ConfigureStages(int32_t maxNofInputSamples);

  Plan plan;
  CUpDownSampleChain chain;
  CLowpassFirFilter lowpass;
  // The planned stages in order: the chain, then the lowpass stage.
  CStagePipeline stages;
};
