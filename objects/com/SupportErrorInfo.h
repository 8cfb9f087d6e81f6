// ISupportErrorInfo: S_OK for the object's own interface, S_FALSE otherwise.
// No error object is ever set; callers learn of failures from the HRESULT,
// and a failing method first clears any error object the thread holds
// (ComMethod), so that a caller asking gets none.
#pragma once

#include <windows.h>
#include <oaidl.h>

template <const IID* Iid>
class SupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) noexcept override {
    return InlineIsEqualGUID(riid, *Iid) ? S_OK : S_FALSE;
  }
};
