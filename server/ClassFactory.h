// CClassFactory: the class object of one object-map entry, bound to the entry's
// object creator. Its reference count is interlocked, so any thread may use it.
// The object map keeps one reference; the count rising to 2 (a client holds
// it) takes a module lock, falling back to 1 drops it. A class object held only
// by the map's cache therefore does not keep the module loaded.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "ObjectCreator.h"

class CClassFactory final : public IClassFactory {
 public:
  // The class-object creator of the object map: a new class object with a
  // count of 1 (the map's reference) in *ppv.
  static HRESULT Create(ObjectCreator creator, IClassFactory** ppv) noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppv) noexcept override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) noexcept override;

 private:
  explicit CClassFactory(ObjectCreator creator) noexcept : creator_(creator) {}
  ~CClassFactory() = default;

  volatile LONG refCount_ = 1;
  ObjectCreator creator_;
};
