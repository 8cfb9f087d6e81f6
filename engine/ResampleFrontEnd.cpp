#include "ResampleFrontEnd.h"

#include "Status.h"

CResampleFrontEnd::Plan CResampleFrontEnd::MakePlan(int32_t InputSampleRate,
                                                    int32_t OutputSampleRate, bool frontEnd,
                                                    bool streaming) {
  Plan p;
  p.inputNyquist = static_cast<float>(InputSampleRate) * 0.5f;
  p.outputNyquist = static_cast<float>(OutputSampleRate) * 0.5f;
  p.useChain = frontEnd;
  p.useLowpass = frontEnd;
  p.stageStreaming = streaming ? 1 : 0;

  // The octave scaling keeps the kernel-stage passband edge between half the
  // band limit and the band limit.
  p.passbandEdge = p.outputNyquist * 0.8f;
  p.normalisedCutoff = p.passbandEdge / p.inputNyquist;
  p.workingCutoff = p.normalisedCutoff;
  if (p.useChain) {
    const float half = kBandLimit * 0.5f;
    if (p.normalisedCutoff >= half && p.normalisedCutoff <= kBandLimit) {
      p.useChain = false;
    } else if (p.normalisedCutoff > kBandLimit) {
      do {
        p.workingCutoff = p.workingCutoff * 0.5f;
        p.rateFactor = p.rateFactor * 2.0f;
        ++p.nofUpStages;
      } while (p.workingCutoff > kBandLimit);
    } else {
      do {
        p.workingCutoff = p.workingCutoff * 2.0f;
        p.rateFactor = p.rateFactor * 0.5f;
        ++p.nofDownStages;
      } while (p.workingCutoff < half);
    }
  }
  return p;
}

int32_t CResampleFrontEnd::Build(const Plan& plan_, int32_t maxNofInputSamples) {
  Release();
  plan = plan_;
  stages.Clear();
  if (plan.useChain) stages.Append(&chain);
  if (plan.useLowpass) stages.Append(&lowpass);
  const int32_t status = ConfigureStages(maxNofInputSamples);
  if (status != VQStatus::kOk) Release();
  return status;
}

int32_t CResampleFrontEnd::ConfigureStages(int32_t maxNofInputSamples) {
  if (plan.useChain && chain.Initialize(plan.stageStreaming, 0, plan.nofUpStages,
                                        plan.nofDownStages, maxNofInputSamples) != VQStatus::kOk)
    return VQStatus::kBuildFailed;
  if (plan.useLowpass &&
      lowpass.Initialize(plan.workingCutoff, plan.stageStreaming, 0) != VQStatus::kOk)
    return VQStatus::kBuildFailed;
  return stages.Build(maxNofInputSamples);
}

void CResampleFrontEnd::Release() {
  stages.Release();
  chain.Release();
  lowpass.Release();
}

void CResampleFrontEnd::Restart() {
  stages.Restart();
}

int32_t CResampleFrontEnd::Pass(int32_t n, const float* pIn, const float** ppBlock,
                                int32_t* pCount) {
  return stages.PassBlock(n, pIn, ppBlock, pCount);
}

int32_t CResampleFrontEnd::ToEngineInputCount(int32_t kernelCount) const {
  return stages.ToInputCount(kernelCount);
}

double CResampleFrontEnd::ToInputInstant(double kernelInstant) const {
  return stages.ToInputInstant(kernelInstant);
}
