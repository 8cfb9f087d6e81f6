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

int32_t CResampleFrontEnd::Build(const Plan& plan_, int32_t maxNofInputSamples_) {
  Release();
  plan = plan_;
  maxNofInputSamples = maxNofInputSamples_;
  const int32_t status = [this] {
    if (plan.useChain && chain.Initialize(plan.stageStreaming, 0, plan.nofUpStages,
                                          plan.nofDownStages, maxNofInputSamples) != 0)
      return VQStatus::kBuildFailed;
    if (plan.useLowpass && lowpass.Initialize(plan.workingCutoff, plan.stageStreaming, 0) != 0)
      return VQStatus::kBuildFailed;
    int32_t chainOutput = maxNofInputSamples;
    if (plan.useChain) {
      chainOutput = chain.GetMaximumNofOutputSamples(maxNofInputSamples);
      if (chainOutput < 0) return VQStatus::kBuildFailed;
      // A largest block too small to use is refused by the engine, as -5.
      if (chainOutput < 1) chainOutput = 1;
      chainBuffer = nspMakeSamples(chainOutput);
      if (!chainBuffer) return VQStatus::kBuildFailed;
      chainBufferLength = chainOutput;
    }
    if (plan.useLowpass) {
      int32_t lowpassOutput = lowpass.GetMaximumNofOutputSamples(chainOutput);
      if (lowpassOutput < 0) return VQStatus::kBuildFailed;
      if (lowpassOutput < 1) lowpassOutput = 1;
      lowpassBuffer = nspMakeSamples(lowpassOutput);
      if (!lowpassBuffer) return VQStatus::kBuildFailed;
      lowpassBufferLength = lowpassOutput;
    }
    return VQStatus::kOk;
  }();
  if (status != VQStatus::kOk) Release();
  return status;
}

void CResampleFrontEnd::Release() {
  chain.Release();
  lowpass.Release();
  chainBuffer.reset();
  lowpassBuffer.reset();
  chainBufferLength = 0;
  lowpassBufferLength = 0;
}

void CResampleFrontEnd::Restart() {
  chain.Restart();
  lowpass.Restart();
}

int32_t CResampleFrontEnd::Pass(int32_t n, const float* pIn, const float** ppBlock,
                                int32_t* pCount) {
  *ppBlock = pIn;
  *pCount = n;
  if (n < 0) return VQStatus::kBlockRejected;
  if (!plan.useChain && !plan.useLowpass) return VQStatus::kOk;
  // The work buffers are sized for the largest block.
  if (n > maxNofInputSamples) return VQStatus::kBlockRejected;
  if (plan.useChain) {
    int32_t written = 0;
    if (chain.DoBlock(*pCount, *ppBlock, &written, chainBuffer.get()) != 0)
      return VQStatus::kBlockRejected;
    *ppBlock = chainBuffer.get();
    *pCount = written;
  }
  if (plan.useLowpass) {
    int32_t written = 0;
    if (lowpass.DoBlock(*pCount, *ppBlock, &written, lowpassBuffer.get()) != 0)
      return VQStatus::kBlockRejected;
    *ppBlock = lowpassBuffer.get();
    *pCount = written;
  }
  return VQStatus::kOk;
}

int32_t CResampleFrontEnd::ToEngineInputCount(int32_t kernelCount) const {
  int32_t b = kernelCount;
  if (plan.useLowpass) {
    b = lowpass.GetMinimumNofInputSamples(b);
    if (b < 0) return b;
    // The stage's count rule does not include the shortest block it accepts.
    if (b < lowpass.GetNofTaps()) b = lowpass.GetNofTaps();
  }
  if (plan.useChain) b = chain.GetMinimumNofInputSamples(b);
  return b;
}

double CResampleFrontEnd::ToInputInstant(double kernelInstant) const {
  double t = kernelInstant;
  if (plan.useLowpass) t += lowpass.GetDelay();
  if (plan.useChain) t = chain.ToInputInstant(t);
  return t;
}
