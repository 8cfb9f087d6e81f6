// IDispatch for a dual interface I, served from the registered type library:
// names and calls go to the interface's ITypeInfo, which calls back through
// the function table. Calls through the function table never need it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "ComBarrier.h"
#include "TypeInfoCache.h"

template <class I, const IID* Iid, const GUID* Library>
class DispatchImpl : public I {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) noexcept override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }

  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return Cache().Get(lcid, ppTInfo);
  }

  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                             DISPID* rgDispId) noexcept override {
    if (!InlineIsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    const HRESULT hr = Cache().Peek(lcid, &info);
    if (FAILED(hr)) return hr;
    return ComBarrier([&] { return info->GetIDsOfNames(rgszNames, cNames, rgDispId); });
  }

  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                      UINT* puArgErr) noexcept override {
    if (!InlineIsEqualGUID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    const HRESULT hr = Cache().Peek(lcid, &info);
    if (FAILED(hr)) return hr;
    return ComBarrier([&] {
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
