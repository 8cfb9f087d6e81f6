#include "UpDownSampleMultiPrecisionBase.h"

#include "Status.h"

#include <cstring>

int32_t CUpDownSampleMultiPrecisionBase::Initialize(int32_t, int32_t) {
  return VQStatus::kOk;
}

int32_t CUpDownSampleMultiPrecisionBase::GetNofTaps() {
  return 0;
}

int32_t CUpDownSampleMultiPrecisionBase::GetMinimumNofInputSamples(
    int32_t RequiredNoOfOutputSamples) const {
  return RequiredNoOfOutputSamples > 0 ? RequiredNoOfOutputSamples : 0;
}

int32_t CUpDownSampleMultiPrecisionBase::GetMaximumNofOutputSamples(
    int32_t NoOfInputSamples) const {
  return NoOfInputSamples > 0 ? NoOfInputSamples : 0;
}

int32_t CUpDownSampleMultiPrecisionBase::GetShortestBlock() const {
  return 0;
}

int32_t CUpDownSampleMultiPrecisionBase::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                                 int32_t* pNoOfOutSamples, float* pOutSamples) {
  // A negative count copies nothing and is reported as an empty block.
  const int32_t n = NoOfInSamples > 0 ? NoOfInSamples : 0;
  if (n > 0) std::memcpy(pOutSamples, pInSamples, static_cast<size_t>(n) * sizeof(float));
  *pNoOfOutSamples = n;
  return VQStatus::kOk;
}

void CUpDownSampleMultiPrecisionBase::Restart() {}

int32_t CUpDownSampleMultiPrecisionBase::GetDelay() const {
  return 0;
}

double CUpDownSampleMultiPrecisionBase::ToInputInstant(double outputInstant) const {
  return outputInstant;
}
