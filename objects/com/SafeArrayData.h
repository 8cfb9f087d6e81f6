// The data of a SAFEARRAY, locked for the lifetime of this accessor (WIL's
// safearraydata_t). Access fails as SafeArrayAccessData does (E_INVALIDARG for
// no array); the lock is released on every path out, once.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "AutomationCalls.h"

class CSafeArrayData {
 public:
  CSafeArrayData() noexcept = default;
  ~CSafeArrayData() { Unaccess(); }
  CSafeArrayData(const CSafeArrayData&) = delete;
  CSafeArrayData& operator=(const CSafeArrayData&) = delete;

  HRESULT Access(SAFEARRAY* psa) noexcept {
    Unaccess();
    void* p = nullptr;
    const HRESULT hr = GetAutomationCalls().accessData(psa, &p);
    if (FAILED(hr)) return hr;
    array = psa;
    data = p;
    return S_OK;
  }

  void Unaccess() noexcept {
    if (array) GetAutomationCalls().unaccessData(array);
    array = nullptr;
    data = nullptr;
  }

  SAFEARRAY* Array() const noexcept { return array; }
  void* Data() const noexcept { return data; }

 private:
  SAFEARRAY* array = nullptr;
  void* data = nullptr;
};
