#include "ConnectionPoint.h"

#include "ComBarrier.h"
#include "Enumerator.h"

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, IID_IConnectionPoint))
    return E_NOINTERFACE;
  *ppv = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* pIID) noexcept {
  if (!pIID) return E_POINTER;
  *pIID = *iid;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(
    IConnectionPointContainer** ppCPC) noexcept {
  if (!ppCPC) return E_POINTER;
  container->AddRef();
  *ppCPC = container;
  return S_OK;
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) noexcept {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  return ComBarrier([&]() -> HRESULT {
    ComPtr<IUnknown> sink;
    if (FAILED(pUnkSink->QueryInterface(*iid, sink.PutVoid())) || !sink)
      return CONNECT_E_CANNOTCONNECT;
    if (sinks.size() >= MAXDWORD - 1) return CONNECT_E_ADVISELIMIT;
    sinks.push_back(std::move(sink));
    *pdwCookie = static_cast<DWORD>(sinks.size());
    return S_OK;
  });
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD dwCookie) noexcept {
  if (dwCookie == 0 || dwCookie > sinks.size() || !sinks[dwCookie - 1])
    return CONNECT_E_NOCONNECTION;
  // Released after the slot is cleared: the sink's Release may call back.
  ComPtr<IUnknown> gone = std::move(sinks[dwCookie - 1]);
  sinks[dwCookie - 1].Reset();
  return S_OK;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** ppEnum) noexcept {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return ComBarrier([&] {
    std::vector<ConnectionItems::Item> items;
    for (size_t k = 0; k < sinks.size(); ++k) {
      if (sinks[k]) items.push_back({sinks[k], static_cast<DWORD>(k + 1)});
    }
    return CEnumSnapshot<ConnectionItems>::Create(items, 0, ppEnum);
  });
}
