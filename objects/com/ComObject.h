// Reference counting, aggregation and QueryInterface for our COM classes, in
// the manner of C++/WinRT's implements<>: a class D derives from
// ComObjectRoot<D> and its interfaces, lists them in a static InterfaceTable(),
// and is only ever created through CreateComObject<D>.
//
// Plain form: ComObject<D> counts references itself. Aggregated form:
// AggregatedObject<D> is the inner, non-delegating unknown; it holds a
// ContainedObject<D> whose IUnknown methods go to the outer unknown.
// Counts are plain (apartment objects). Every object holds a module lock from
// construction to destruction; FinalRelease runs before the members go.
#pragma once

#include <windows.h>

#include <new>

#include "ComBarrier.h"
#include "ModuleLock.h"

// One row of a class's QueryInterface table; the first row also answers IUnknown.
struct InterfaceEntry {
  const IID* iid;
  IUnknown* (*cast)(void* object) noexcept;
};

template <class D, class I>
IUnknown* CastToInterface(void* object) noexcept {
  return static_cast<I*>(static_cast<D*>(object));
}

// Table row for interface I of class D answered under iid.
template <class D, class I>
constexpr InterfaceEntry Implements(const IID& iid) noexcept {
  return InterfaceEntry{&iid, &CastToInterface<D, I>};
}

template <class D>
class ComObjectRoot {
 public:
  ComObjectRoot() noexcept { GetModuleLock().Lock(); }
  ~ComObjectRoot() { GetModuleLock().Unlock(); }
  ComObjectRoot(const ComObjectRoot&) = delete;
  ComObjectRoot& operator=(const ComObjectRoot&) = delete;

  // Steps a class may replace: after construction, before the first
  // QueryInterface; and when the last reference goes, before destruction.
  HRESULT FinalConstruct() noexcept { return S_OK; }
  void FinalRelease() noexcept {}

  // The object's own unknown in plain form, the outer one when aggregated.
  IUnknown* ControllingUnknown() const noexcept { return controlling; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    const InterfaceEntry* table = D::InterfaceTable();
    void* self = static_cast<D*>(this);
    IUnknown* found = nullptr;
    if (InlineIsEqualGUID(riid, IID_IUnknown)) {
      found = table[0].cast(self);
    } else {
      for (const InterfaceEntry* e = table; e->iid; ++e) {
        if (InlineIsEqualGUID(riid, *e->iid)) {
          found = e->cast(self);
          break;
        }
      }
    }
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    *ppv = found;
    return S_OK;
  }

 protected:
  IUnknown* OwnUnknown() noexcept { return D::InterfaceTable()[0].cast(static_cast<D*>(this)); }

 private:
  template <class>
  friend class ComObject;
  template <class>
  friend class ContainedObject;
  IUnknown* controlling = nullptr;
};

template <class D>
class ComObject final : public D {
 public:
  ComObject() { this->controlling = this->OwnUnknown(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
    return this->InternalQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() noexcept override {
    const ULONG n = --refs;
    if (n == 0) {
      refs = 1;  // a release from inside FinalRelease must not destroy twice
      this->FinalRelease();
      delete this;
    }
    return n;
  }

  // FinalConstruct, then the first QueryInterface; the object is destroyed at
  // once when either fails.
  HRESULT Construct(REFIID riid, void** ppv) noexcept {
    refs = 1;
    HRESULT hr = this->FinalConstruct();
    refs = 0;
    if (SUCCEEDED(hr)) hr = QueryInterface(riid, ppv);
    if (FAILED(hr)) delete this;
    return hr;
  }

 private:
  ULONG refs = 0;
};

template <class D>
class ContainedObject final : public D {
 public:
  explicit ContainedObject(IUnknown* outer) { this->controlling = outer; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
    return this->controlling->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return this->controlling->AddRef(); }
  STDMETHODIMP_(ULONG) Release() noexcept override { return this->controlling->Release(); }
};

template <class D>
class AggregatedObject final : public IUnknown {
 public:
  explicit AggregatedObject(IUnknown* outer) : contained(outer) {}
  AggregatedObject(const AggregatedObject&) = delete;
  AggregatedObject& operator=(const AggregatedObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (InlineIsEqualGUID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return contained.InternalQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() noexcept override {
    const ULONG n = --refs;
    if (n == 0) {
      refs = 1;
      contained.FinalRelease();
      delete this;
    }
    return n;
  }

  HRESULT Construct(REFIID riid, void** ppv) noexcept {
    refs = 1;
    HRESULT hr = contained.FinalConstruct();
    refs = 0;
    if (SUCCEEDED(hr)) hr = QueryInterface(riid, ppv);
    if (FAILED(hr)) delete this;
    return hr;
  }

 private:
  ContainedObject<D> contained;
  ULONG refs = 0;
};

// The one way objects come to life. With an outer unknown riid must be
// IID_IUnknown and the aggregated form is made.
template <class D>
HRESULT CreateComObject(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter && !InlineIsEqualGUID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return ComBarrier([&]() -> HRESULT {
    if (pUnkOuter) {
      auto* object = new (std::nothrow) AggregatedObject<D>(pUnkOuter);
      if (!object) return E_OUTOFMEMORY;
      return object->Construct(riid, ppv);
    }
    auto* object = new (std::nothrow) ComObject<D>();
    if (!object) return E_OUTOFMEMORY;
    return object->Construct(riid, ppv);
  });
}
