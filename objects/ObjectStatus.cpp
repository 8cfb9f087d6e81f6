#include "ObjectStatus.h"

#include "Status.h"

HRESULT ConfigurationResult(int32_t status) noexcept {
  return status == VQStatus::kOk ? S_OK : E_FAIL;
}

HRESULT BlockResult(int32_t status) noexcept {
  return status == VQStatus::kOk ? S_OK : E_FAIL;
}
