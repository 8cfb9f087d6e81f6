#include "ObjectStatus.h"

#include "Status.h"

HRESULT ConfigurationResult(int32_t status) noexcept {
  return status == VQStatus::kOk ? S_OK : E_FAIL;
}

HRESULT BlockResult(int32_t status) noexcept {
  return status == VQStatus::kOk ? S_OK : E_FAIL;
}

HRESULT EvaluationResult(int32_t countOrStatus) noexcept {
  if (countOrStatus >= 0) return S_OK;
  return countOrStatus == VQStatus::kBadArgument ? E_INVALIDARG : E_FAIL;
}
