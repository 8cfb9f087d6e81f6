#include "ClassFactory.h"

#include <new>

#include "ModuleLock.h"

HRESULT CClassFactory::Create(ObjectCreator creator, IClassFactory** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!creator) return E_UNEXPECTED;
  CClassFactory* factory = new (std::nothrow) CClassFactory(creator);
  if (!factory) return E_OUTOFMEMORY;
  *ppv = factory;
  return S_OK;
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() noexcept {
  LONG n = InterlockedIncrement(&refCount_);
  if (n == 2) GetModuleLock().Lock();
  return static_cast<ULONG>(n);
}

ULONG CClassFactory::Release() noexcept {
  LONG n = InterlockedDecrement(&refCount_);
  if (n == 1) {
    GetModuleLock().Unlock();
  } else if (n == 0) {
    delete this;
  }
  return static_cast<ULONG>(n);
}

HRESULT CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return creator_(pUnkOuter, riid, ppv);
}

HRESULT CClassFactory::LockServer(BOOL fLock) noexcept {
  if (fLock) {
    GetModuleLock().Lock();
  } else {
    GetModuleLock().Unlock();
  }
  return S_OK;
}
