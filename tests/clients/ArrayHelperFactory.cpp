#include "ArrayHelperFactory.h"

#include "ArrayHelper.h"

namespace {
LONG serverLocks = 0;
}

CArrayHelperFactory& CArrayHelperFactory::Instance() noexcept {
  static CArrayHelperFactory factory;
  return factory;
}

LONG CArrayHelperFactory::ServerLocks() noexcept { return serverLocks; }

STDMETHODIMP CArrayHelperFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Static: references do not count, the locks do.
STDMETHODIMP_(ULONG) CArrayHelperFactory::AddRef() noexcept { return 2; }
STDMETHODIMP_(ULONG) CArrayHelperFactory::Release() noexcept { return 1; }

STDMETHODIMP CArrayHelperFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CArrayHelper::Create(riid, ppv);
}

STDMETHODIMP CArrayHelperFactory::LockServer(BOOL lock) noexcept {
  if (lock) InterlockedIncrement(&serverLocks);
  else InterlockedDecrement(&serverLocks);
  return S_OK;
}
