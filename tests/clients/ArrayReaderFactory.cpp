#include "ArrayReaderFactory.h"

#include "ArrayReader.h"

namespace {
LONG serverLocks = 0;
}

CArrayReaderFactory& CArrayReaderFactory::Instance() noexcept {
  static CArrayReaderFactory factory;
  return factory;
}

LONG CArrayReaderFactory::ServerLocks() noexcept {
  return serverLocks;
}

STDMETHODIMP CArrayReaderFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Static: references do not count, the locks do.
STDMETHODIMP_(ULONG) CArrayReaderFactory::AddRef() noexcept {
  return 2;
}
STDMETHODIMP_(ULONG) CArrayReaderFactory::Release() noexcept {
  return 1;
}

STDMETHODIMP CArrayReaderFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                 void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return CArrayReader::Create(riid, ppv);
}

STDMETHODIMP CArrayReaderFactory::LockServer(BOOL lock) noexcept {
  if (lock)
    InterlockedIncrement(&serverLocks);
  else
    InterlockedDecrement(&serverLocks);
  return S_OK;
}
