#include "UpDownSampleChain.h"

#include "DownSampleMultiPrecision.h"
#include "Status.h"
#include "UpSampleMultiPrecision.h"

#include <new>

namespace {

// 2^e, exact in single precision for the exponents a chain uses.
float PowerOfTwo(int32_t e) {
  float p = 1.0f;
  for (int32_t i = 0; i < e; ++i) p *= 2.0f;
  return p;
}

int32_t TruncToCount(double value) {
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ClampToCount(int64_t value) {
  return value > INT32_MAX   ? INT32_MAX
         : value < INT32_MIN ? INT32_MIN
                             : static_cast<int32_t>(value);
}

}  // namespace

int32_t CUpDownSampleChain::Initialize(int32_t stageStreaming, int32_t reserved,
                                       int32_t nofUpStages, int32_t nofDownStages,
                                       int32_t maxNofInputSamples) {
  if ((stageStreaming != 0 && stageStreaming != 1) || reserved != 0) return VQStatus::kBuildFailed;
  if (nofUpStages != 0 && nofDownStages != 0) return VQStatus::kBuildFailed;
  if (nofUpStages < 0 || nofDownStages < 0 || nofUpStages > kMaxNofStages ||
      nofDownStages > kMaxNofStages || maxNofInputSamples < 0)
    return VQStatus::kBuildFailed;
  const bool down = nofDownStages != 0;
  const int32_t k = nofUpStages != 0 ? nofUpStages : down ? nofDownStages : 1;
  const bool noStages = nofUpStages == 0 && nofDownStages == 0;
  // Every count a block of the largest size produces must be representable.
  if (!down && static_cast<double>(PowerOfTwo(k)) * maxNofInputSamples + 1.0 > 2147483647.0)
    return VQStatus::kBuildFailed;

  Release();
  downward = down;
  passThrough = noStages;
  nofStages = k;
  maxInputCount = maxNofInputSamples;

  if (k > 1) {
    const int32_t length =
        downward
            ? maxNofInputSamples / 2 + 1
            : static_cast<int32_t>(static_cast<double>(PowerOfTwo(k - 1)) * maxNofInputSamples) + 1;
    for (NspSamplesPtr& buffer : workBuffers) {
      buffer = nspMakeSamples(length);
      if (!buffer) {
        Release();
        return VQStatus::kBuildFailed;
      }
    }
  }

  stages.reset(new (std::nothrow) std::unique_ptr<CUpDownSampleMultiPrecisionBase>[k]);
  if (!stages) {
    Release();
    return VQStatus::kBuildFailed;
  }
  for (int32_t i = 0; i < k; ++i) {
    CUpDownSampleMultiPrecisionBase* stage;
    if (noStages)
      stage = new (std::nothrow) CUpDownSampleMultiPrecisionBase();
    else if (downward)
      stage = new (std::nothrow) CDownSampleMultiPrecision();
    else
      stage = new (std::nothrow) CUpSampleMultiPrecision();
    stages[i].reset(stage);
    if (!stage || (!noStages && stage->Initialize(stageStreaming, 0) != VQStatus::kOk)) {
      Release();
      return VQStatus::kBuildFailed;
    }
  }

  initialised = true;
  return VQStatus::kOk;
}

int32_t CUpDownSampleChain::GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const {
  if (!initialised || nofStages <= 0) return VQStatus::kNotInitialised;

  if (downward) {
    // Walk back from the last stage: each stage's first block must both pass
    // and yield what the next stage needs, which its own rule counts.
    int32_t count = RequiredNoOfOutputSamples;
    for (int32_t i = nofStages - 1; i >= 0 && count >= 0; --i)
      count = stages[i]->GetMinimumNofInputSamples(count);
    return count;
  }

  const int32_t taps = stages[0]->GetNofTaps();
  const float required = static_cast<float>(RequiredNoOfOutputSamples);
  const double quotient =
      static_cast<double>(required) / static_cast<double>(PowerOfTwo(nofStages - 1));
  return ClampToCount(static_cast<int64_t>(TruncToCount(quotient)) + taps + 2);
}

int32_t CUpDownSampleChain::GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const {
  if (!initialised || nofStages <= 0 || NoOfInputSamples < 0) return VQStatus::kNotInitialised;
  const double scale = static_cast<double>(PowerOfTwo(nofStages));
  if (downward)
    return ClampToCount(static_cast<int64_t>(TruncToCount(NoOfInputSamples / scale)) + 2);
  return ClampToCount(static_cast<int64_t>(TruncToCount(scale * NoOfInputSamples)) + 1);
}

int32_t CUpDownSampleChain::GetShortestBlock() const {
  if (!initialised || nofStages <= 0) return VQStatus::kNotInitialised;
  return stages[0]->GetShortestBlock();
}

int32_t CUpDownSampleChain::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                    int32_t* pNoOfOutSamples, float* pOutSamples) {
  if (!initialised) return VQStatus::kNotInitialised;
  // The work buffers hold the outputs of a block of at most maxInputCount.
  if (NoOfInSamples > maxInputCount) return VQStatus::kBlockRejected;
  const float* in = pInSamples;
  int32_t inCount = NoOfInSamples;
  for (int32_t i = 0; i < nofStages; ++i) {
    float* out = i == nofStages - 1 ? pOutSamples : workBuffers[i % 2].get();
    int32_t outCount = 0;
    const int32_t status = stages[i]->DoBlock(inCount, in, &outCount, out);
    if (status != VQStatus::kOk) return status;
    in = out;
    inCount = outCount;
  }
  *pNoOfOutSamples = inCount;
  return VQStatus::kOk;
}

void CUpDownSampleChain::Restart() {
  for (int32_t i = 0; initialised && i < nofStages; ++i) stages[i]->Restart();
}

double CUpDownSampleChain::ToInputInstant(double outputInstant) const {
  if (!initialised || passThrough) return outputInstant;
  // Every stage maps its output instant u back to u / 2 + d (interpolator) or
  // 2u + d (decimator); over k stages the delays add up as a geometric series.
  const double d = stages[0]->GetDelay();
  const double k = static_cast<double>(PowerOfTwo(nofStages));
  if (downward) return outputInstant * k + d * (k - 1.0);
  const double scale = 1.0 / k;
  return outputInstant * scale + 2.0 * d * (1.0 - scale);
}

void CUpDownSampleChain::Release() {
  for (NspSamplesPtr& buffer : workBuffers) buffer.reset();
  stages.reset();
  initialised = false;
  downward = false;
  passThrough = false;
  nofStages = 0;
  maxInputCount = 0;
}
