#include "ResultArray.h"

#include <cstring>

CResultArray::~CResultArray() {
  access.Unaccess();
  if (array) GetAutomationCalls().destroyArray(array);
}

HRESULT CResultArray::Create(ULONG count, LONG lowerBound) noexcept {
  SAFEARRAYBOUND b{count, lowerBound};
  array = GetAutomationCalls().createArray(VT_R4, 1, &b);
  return access.Access(array);  // no array: E_INVALIDARG
}

HRESULT CResultArray::StoreIn(VARIANT* pResult) noexcept {
  access.Unaccess();
  if (!pResult) return E_INVALIDARG;
  GetAutomationCalls().clearVariant(pResult);
  V_VT(pResult) = VT_ARRAY | VT_R4;
  V_ARRAY(pResult) = array;
  array = nullptr;
  return S_OK;
}

HRESULT StoreSamples(const float* samples, int32_t count, VARIANT* pResult) noexcept {
  CResultArray result;
  const ULONG n = count > 0 ? static_cast<ULONG>(count) : 0;
  const HRESULT hr = result.Create(n, 1);
  if (FAILED(hr)) return hr;
  if (n) {
    if (!result.Data() || !samples) return E_UNEXPECTED;
    std::memcpy(result.Data(), samples, sizeof(float) * n);
  }
  return result.StoreIn(pResult);
}
