// IDispatch for a dual interface I, served from the registered type library:
// names and calls go to the interface's ITypeInfo, which calls back through
// the function table. Calls through the function table never need it. Each
// method runs through ComMethod, as the interface's own methods do.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "ComBarrier.h"
#include "TypeInfoCache.h"

template <class I, const IID* Iid, const GUID* Library>
class DispatchImpl : public I {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override {
    return ComMethod([&]() -> HRESULT {
      if (!pctinfo) return E_POINTER;
      *pctinfo = 1;
      return S_OK;
    });
  }

  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept override {
    return ComMethod([&]() -> HRESULT {
      if (!ppTInfo) return E_POINTER;
      *ppTInfo = nullptr;
      if (iTInfo != 0) return DISP_E_BADINDEX;
      return Cache().Get(lcid, ppTInfo);
    });
  }

  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                             DISPID* rgDispId) noexcept override {
    return ComMethod([&]() -> HRESULT {
      if (!InlineIsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
      // The platform's type information reads the arrays unchecked.
      if (!rgszNames || !rgDispId) return E_INVALIDARG;
      for (UINT k = 0; k < cNames; ++k) {
        if (!rgszNames[k]) return E_INVALIDARG;
      }
      ITypeInfo* info = nullptr;
      const HRESULT hr = Cache().Peek(lcid, &info);
      if (FAILED(hr)) return hr;
      return info->GetIDsOfNames(rgszNames, cNames, rgDispId);
    });
  }

  // The called method has cleared the thread's error object when it failed,
  // so the EXCEPINFO that ITypeInfo::Invoke fills from it holds only our code.
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr) noexcept override {
    return ComMethod([&]() -> HRESULT {
      if (!InlineIsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
      ITypeInfo* info = nullptr;
      const HRESULT hr = Cache().Peek(lcid, &info);
      if (FAILED(hr)) return hr;
      return info->Invoke(static_cast<I*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                          pExcepInfo, puArgErr);
    });
  }

 private:
  static CTypeInfoCache& Cache() noexcept {
    static CTypeInfoCache cache(*Library, *Iid);
    return cache;
  }
};
