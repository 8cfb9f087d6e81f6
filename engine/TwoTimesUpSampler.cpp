#include "TwoTimesUpSampler.h"

#include "Status.h"

int32_t CTwoTimesUpSampler::Initialize() {
  configured = false;
  const int32_t status = stage.Initialize(1, 0);
  if (status != VQStatus::kOk) return status;
  configured = true;
  return VQStatus::kOk;
}

int32_t CTwoTimesUpSampler::GetNofTaps() {
  if (!configured) return VQStatus::kNotInitialised;
  return stage.GetNofTaps();
}

int32_t CTwoTimesUpSampler::GetMaximumNofOutputSamples(int32_t n) const {
  if (!configured) return VQStatus::kNotInitialised;
  return GetOutputRoom(n);
}

int32_t CTwoTimesUpSampler::GetOutputRoom(int32_t n) {
  if (n < 0 || n > INT32_MAX / 2) return VQStatus::kBadArgument;
  return 2 * n;
}

int32_t CTwoTimesUpSampler::DoBlock(int32_t n, const float* pIn, int32_t* pCount, float* pOut) {
  if (pCount) *pCount = 0;
  if (!configured) return VQStatus::kNotInitialised;
  if (!pCount || GetOutputRoom(n) < 0) return VQStatus::kBadArgument;
  if (n < kShortestBlock) return VQStatus::kStageTooShort;
  if (!pIn || !pOut) return VQStatus::kBadArgument;
  const int32_t status = stage.DoBlock(n, pIn, pCount, pOut);
  if (status == VQStatus::kOk) return VQStatus::kOk;
  *pCount = 0;
  return status == VQStatus::kStageTooShort ? status : VQStatus::kBlockRejected;
}

void CTwoTimesUpSampler::Restart() {
  if (configured) stage.Restart();
}
