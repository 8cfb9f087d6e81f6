#include "UpDownSampleChain.h"

#include "DownSampleMultiPrecision.h"
#include "Status.h"
#include "UpSampleMultiPrecision.h"
#include "UpDownSampleMultiPrecisionBase.h"
#include "nsp.h"

#include <new>

namespace {

// 2^e, exact in single precision for the exponents a chain uses.
float PowerOfTwo(int32_t e)
{
  float p = 1.0f;
  for (int32_t i = 0; i < e; ++i)
    p *= 2.0f;
  return p;
}

int32_t TruncToCount(double value)
{
  if (value >= 2147483647.0)
    return INT32_MAX;
  if (value <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ClampToCount(int64_t value)
{
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// Shortest first block with which a decimator passes and yields `outputs`:
// a streaming one keeps its first 49 samples as history, a block-periodic one
// yields ceil(n / 2); both need 50 samples.
int64_t DecimatorInputFor(int64_t outputs, bool streaming)
{
  const int64_t needed = streaming ? 49 + 2 * outputs : 2 * outputs - 1;
  return needed < 50 ? 50 : needed;
}

} // namespace

int32_t CUpDownSampleChain::Initialize(int32_t stageStreaming, int32_t reserved,
                                       int32_t nofUpStages, int32_t nofDownStages,
                                       int32_t maxNofInputSamples)
{
  if ((stageStreaming != 0 && stageStreaming != 1) || reserved != 0)
    return VQStatus::kBuildFailed;
  if (nofUpStages != 0 && nofDownStages != 0)
    return VQStatus::kBuildFailed;
  if (nofUpStages < 0 || nofDownStages < 0 || nofUpStages > kMaxNofStages ||
      nofDownStages > kMaxNofStages || maxNofInputSamples < 0)
    return VQStatus::kBuildFailed;
  const bool down = nofDownStages != 0;
  const int32_t k = nofUpStages != 0 ? nofUpStages : down ? nofDownStages : 1;
  const bool passThrough = nofUpStages == 0 && nofDownStages == 0;
  // Every count a block of the largest size produces must be representable.
  if (!down && static_cast<double>(PowerOfTwo(k)) * maxNofInputSamples + 1.0 > 2147483647.0)
    return VQStatus::kBuildFailed;

  Release();
  downward = down;
  nofStages = k;
  maxInputCount = maxNofInputSamples;
  streamingStages = stageStreaming == 1;

  stageInputs = new (std::nothrow) const float*[k]();
  stageOutputs = new (std::nothrow) float*[k]();
  stageInputCounts = new (std::nothrow) int32_t*[k]();
  stageOutputCounts = new (std::nothrow) int32_t*[k]();
  if (!stageInputs || !stageOutputs || !stageInputCounts || !stageOutputCounts)
    return VQStatus::kBuildFailed;

  if (k > 1) {
    const int32_t length =
        downward ? maxNofInputSamples / 2 + 1
                 : static_cast<int32_t>(static_cast<double>(PowerOfTwo(k - 1)) * maxNofInputSamples) + 1;
    for (int b = 0; b < 2; ++b) {
      workBuffers[b] = nspsMalloc(length);
      workCounts[b] = new (std::nothrow) int32_t(0);
      if (!workBuffers[b] || !workCounts[b])
        return VQStatus::kBuildFailed;
    }
    // Stage i writes buffer i mod 2 and reads what stage i - 1 wrote.
    for (int32_t i = 0; i < k; ++i) {
      stageOutputs[i] = workBuffers[i % 2];
      stageOutputCounts[i] = workCounts[i % 2];
      stageInputs[i] = workBuffers[(i + 1) % 2];
      stageInputCounts[i] = workCounts[(i + 1) % 2];
    }
  }

  stages = new (std::nothrow) CUpDownSampleMultiPrecisionBase*[k]();
  if (!stages)
    return VQStatus::kBuildFailed;
  for (int32_t i = 0; i < k; ++i) {
    CUpDownSampleMultiPrecisionBase* stage;
    if (passThrough)
      stage = new (std::nothrow) CUpDownSampleMultiPrecisionBase();
    else if (downward)
      stage = new (std::nothrow) CDownSampleMultiPrecision();
    else
      stage = new (std::nothrow) CUpSampleMultiPrecision();
    if (!stage)
      return VQStatus::kBuildFailed;
    stages[i] = stage;
    if (!passThrough && stage->Initialize(stageStreaming, 0) != VQStatus::kOk)
      return VQStatus::kBuildFailed;
  }

  initialised = true;
  return VQStatus::kOk;
}

int32_t CUpDownSampleChain::GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples)
{
  if (!initialised || nofStages <= 0)
    return VQStatus::kNotInitialised;

  if (downward) {
    // Walk back from the last stage: each stage's first block must both pass
    // (50 samples) and yield what the next stage needs.
    int64_t count = RequiredNoOfOutputSamples;
    for (int32_t i = nofStages - 1; i >= 0; --i) {
      count = DecimatorInputFor(count, streamingStages);
      if (count > INT32_MAX)
        return INT32_MAX;
    }
    return static_cast<int32_t>(count);
  }

  const int32_t taps = stages[0]->GetNofTaps();
  const float required = static_cast<float>(RequiredNoOfOutputSamples);
  const double quotient = static_cast<double>(required) / static_cast<double>(PowerOfTwo(nofStages - 1));
  return ClampToCount(static_cast<int64_t>(TruncToCount(quotient)) + taps + 2);
}

int32_t CUpDownSampleChain::GetMaximumNofOutputSamples(int32_t NoOfInputSamples)
{
  if (!initialised || nofStages <= 0 || NoOfInputSamples < 0)
    return VQStatus::kNotInitialised;
  const double scale = static_cast<double>(PowerOfTwo(nofStages));
  if (downward)
    return ClampToCount(static_cast<int64_t>(TruncToCount(NoOfInputSamples / scale)) + 2);
  return ClampToCount(static_cast<int64_t>(TruncToCount(scale * NoOfInputSamples)) + 1);
}

int32_t CUpDownSampleChain::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                    int32_t* pNoOfOutSamples, float* pOutSamples)
{
  if (!initialised)
    return VQStatus::kNotInitialised;
  // The work buffers hold the outputs of a block of at most maxInputCount.
  if (NoOfInSamples > maxInputCount)
    return VQStatus::kBlockRejected;
  const int32_t k = nofStages;
  int32_t inputCount = NoOfInSamples;
  stageInputs[0] = pInSamples;
  stageInputCounts[0] = &inputCount;
  stageOutputs[k - 1] = pOutSamples;
  stageOutputCounts[k - 1] = pNoOfOutSamples;
  int32_t status = VQStatus::kOk;
  for (int32_t i = 0; i < k && status == VQStatus::kOk; ++i)
    status = stages[i]->DoBlock(*stageInputCounts[i], stageInputs[i], stageOutputCounts[i],
                                stageOutputs[i]);
  // Nothing outside the call may point at the local count.
  stageInputCounts[0] = k > 1 ? workCounts[1] : nullptr;
  return status;
}

void CUpDownSampleChain::Release()
{
  for (int b = 0; b < 2; ++b) {
    if (workBuffers[b])
      nspFree(workBuffers[b]);
    workBuffers[b] = nullptr;
    delete workCounts[b];
    workCounts[b] = nullptr;
  }
  delete[] stageInputs;
  delete[] stageOutputs;
  delete[] stageInputCounts;
  delete[] stageOutputCounts;
  stageInputs = nullptr;
  stageOutputs = nullptr;
  stageInputCounts = nullptr;
  stageOutputCounts = nullptr;
  if (stages) {
    for (int32_t i = 0; i < nofStages; ++i)
      delete stages[i];
    delete[] stages;
    stages = nullptr;
  }
  initialised = false;
  downward = false;
  nofStages = 0;
  maxInputCount = 0;
  streamingStages = false;
}
