// Probe creators for the test module: the server's object map and class
// objects bound to small objects that show what the class factory passed on.
// Each object answers IUnknown and IPersist (GetClassID names the creator that
// made it), holds a module lock while it lives and supports aggregation.
#include <windows.h>
#include <objidl.h>

#include <new>

#include "ModuleLock.h"
#include "ObjectCreators.h"
#include "doZororaviv.h"

namespace {

class CProbeObject final : public IPersist {
 public:
  CProbeObject(const CLSID& clsid, IUnknown* outer) noexcept
      : clsid_(clsid), outer_(outer ? outer : &inner_), inner_(*this) {
    GetModuleLock().Lock();
  }
  ~CProbeObject() { GetModuleLock().Unlock(); }

  IUnknown* Inner() noexcept { return &inner_; }

  // The delegating IUnknown of IPersist.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    return outer_->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return outer_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return outer_->Release(); }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) noexcept override {
    if (!pClassID) return E_POINTER;
    *pClassID = clsid_;
    return S_OK;
  }

 private:
  class CInner final : public IUnknown {
   public:
    explicit CInner(CProbeObject& object) : object_(object) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IUnknown*>(this);
      } else if (IsEqualIID(riid, IID_IPersist)) {
        *ppv = static_cast<IPersist*>(&object_);
      } else {
        return E_NOINTERFACE;
      }
      static_cast<IUnknown*>(*ppv)->AddRef();  // IPersist counts on the controlling unknown
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
      ULONG n = --count_;
      if (n == 0) delete &object_;
      return n;
    }

   private:
    CProbeObject& object_;
    ULONG count_ = 0;
  };

  CLSID clsid_;
  IUnknown* outer_;
  CInner inner_;
};

HRESULT Create(const CLSID& clsid, IUnknown* outer, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CProbeObject* object = new (std::nothrow) CProbeObject(clsid, outer);
  if (!object) return E_OUTOFMEMORY;
  IUnknown* inner = object->Inner();
  inner->AddRef();
  HRESULT hr = inner->QueryInterface(riid, ppv);
  inner->Release();  // destroys the object when the query failed
  return hr;
}

}  // namespace

HRESULT CreateVQAbitraryResampler(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return Create(CLSID_CVQAbitraryResampler, pUnkOuter, riid, ppv);
}

HRESULT CreateVQInterpolate(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return Create(CLSID_CVQInterpolate, pUnkOuter, riid, ppv);
}

HRESULT CreateUpSampler(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return Create(CLSID_CUpSampler, pUnkOuter, riid, ppv);
}

void ReleaseCachedTypeInfo() noexcept {}
