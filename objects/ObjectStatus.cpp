#include "ObjectStatus.h"

#include "EngineStatus.h"

HRESULT ConfigurationResult(int32_t status) noexcept {
  return status == EngineStatus::kOk ? S_OK : E_FAIL;
}

HRESULT BlockResult(int32_t status) noexcept {
  return status == EngineStatus::kOk ? S_OK : E_FAIL;
}
