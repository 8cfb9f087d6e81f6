// A COM enumerator over a snapshot of items (IEnumConnectionPoints,
// IEnumConnections). Items are copied at creation, so the enumerator stays
// valid whatever happens to its source; each handed-out item carries its own
// reference, which the caller releases. Holds a module lock while it lives.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <vector>

#include "ComBarrier.h"
#include "ComPtr.h"
#include "ModuleLock.h"

// Traits: Item is what the enumerator keeps, Element what Next hands out.
struct ConnectionPointItems {
  using Interface = IEnumConnectionPoints;
  using Item = ComPtr<IConnectionPoint>;
  using Element = IConnectionPoint*;
  static const IID& Iid() noexcept { return IID_IEnumConnectionPoints; }
  static Element Give(const Item& item) noexcept {
    item->AddRef();
    return item.Get();
  }
};

struct ConnectionItems {
  struct Item {
    ComPtr<IUnknown> sink;
    DWORD cookie;
  };
  using Interface = IEnumConnections;
  using Element = CONNECTDATA;
  static const IID& Iid() noexcept { return IID_IEnumConnections; }
  static Element Give(const Item& item) noexcept {
    item.sink->AddRef();
    return CONNECTDATA{item.sink.Get(), item.cookie};
  }
};

template <class Traits>
class CEnumSnapshot final : public Traits::Interface {
 public:
  using Item = typename Traits::Item;
  using Element = typename Traits::Element;

  // An enumerator over items, handed to *pp; E_OUTOFMEMORY when it cannot be made.
  static HRESULT Create(const std::vector<Item>& items, size_t position,
                        typename Traits::Interface** pp) noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    return ComBarrier([&]() -> HRESULT {
      auto* e = new (std::nothrow) CEnumSnapshot(items, position);
      if (!e) return E_OUTOFMEMORY;
      e->AddRef();
      *pp = e;
      return S_OK;
    });
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, Traits::Iid()))
      return E_NOINTERFACE;
    *ppv = static_cast<typename Traits::Interface*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return InterlockedIncrement(&refs); }
  STDMETHODIMP_(ULONG) Release() noexcept override {
    const LONG n = InterlockedDecrement(&refs);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  STDMETHODIMP Next(ULONG count, Element* elements, ULONG* pFetched) noexcept override {
    if (pFetched) *pFetched = 0;
    if (!elements || (count != 1 && !pFetched)) return E_POINTER;
    ULONG fetched = 0;
    while (fetched < count && position < items.size()) {
      elements[fetched++] = Traits::Give(items[position++]);
    }
    if (pFetched) *pFetched = fetched;
    return fetched == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) noexcept override {
    const size_t left = items.size() - position;
    if (count > left) {
      position = items.size();
      return S_FALSE;
    }
    position += count;
    return S_OK;
  }
  STDMETHODIMP Reset() noexcept override {
    position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(typename Traits::Interface** ppEnum) noexcept override {
    return Create(items, position, ppEnum);
  }

 private:
  CEnumSnapshot(const std::vector<Item>& items, size_t position)
      : items(items), position(position) {
    GetModuleLock().Lock();
  }
  ~CEnumSnapshot() { GetModuleLock().Unlock(); }

  std::vector<Item> items;
  size_t position;
  volatile LONG refs = 0;
};
