// IProvideClassInfo2 for a coclass of our library. Source may be null for a
// class without an outgoing interface; a class that has none answers only
// IProvideClassInfo in its interface table.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "TypeInfoCache.h"

// The default source interface, or none.
template <const IID* Source>
struct DefaultSource {
  static HRESULT Get(GUID* pGUID) noexcept {
    *pGUID = *Source;
    return S_OK;
  }
};
template <>
struct DefaultSource<nullptr> {
  static HRESULT Get(GUID*) noexcept { return E_INVALIDARG; }
};

template <const CLSID* Clsid, const IID* Source, const GUID* Library>
class ProvideClassInfoImpl : public IProvideClassInfo2 {
 public:
  STDMETHODIMP GetClassInfo(ITypeInfo** ppTI) noexcept override {
    if (!ppTI) return E_POINTER;
    *ppTI = nullptr;
    return Cache().Get(LOCALE_NEUTRAL, ppTI);
  }

  STDMETHODIMP GetGUID(DWORD dwGuidKind, GUID* pGUID) noexcept override {
    if (!pGUID) return E_POINTER;
    *pGUID = GUID_NULL;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    return DefaultSource<Source>::Get(pGUID);
  }

 private:
  static CTypeInfoCache& Cache() noexcept {
    static CTypeInfoCache cache(*Library, *Clsid);
    return cache;
  }
};
