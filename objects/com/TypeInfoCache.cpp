#include "TypeInfoCache.h"

namespace {

SRWLOCK loadLock = SRWLOCK_INIT;
CTypeInfoCache* filledCaches = nullptr;

class CExclusive {
 public:
  CExclusive() noexcept { AcquireSRWLockExclusive(&loadLock); }
  ~CExclusive() { ReleaseSRWLockExclusive(&loadLock); }
};

}  // namespace

HRESULT CTypeInfoCache::Peek(LCID lcid, ITypeInfo** ppInfo) noexcept {
  *ppInfo = info.load(std::memory_order_acquire);
  if (*ppInfo) return S_OK;
  const HRESULT hr = Load(lcid);
  *ppInfo = info.load(std::memory_order_acquire);
  return hr;
}

HRESULT CTypeInfoCache::Get(LCID lcid, ITypeInfo** ppInfo) noexcept {
  if (!ppInfo) return E_POINTER;
  *ppInfo = nullptr;
  ITypeInfo* held = nullptr;
  const HRESULT hr = Peek(lcid, &held);
  if (FAILED(hr)) return hr;
  held->AddRef();
  *ppInfo = held;
  return S_OK;
}

HRESULT CTypeInfoCache::Load(LCID lcid) noexcept {
  CExclusive guard;
  if (info.load(std::memory_order_relaxed)) return S_OK;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(library, 1, 0, lcid, &lib);
  if (FAILED(hr)) return hr;
  ITypeInfo* found = nullptr;
  hr = lib->GetTypeInfoOfGuid(type, &found);
  lib->Release();
  if (FAILED(hr)) return hr;
  if (!found) return E_UNEXPECTED;
  next = filledCaches;
  filledCaches = this;
  info.store(found, std::memory_order_release);
  return S_OK;
}

void CTypeInfoCache::ReleaseAll() noexcept {
  CExclusive guard;
  for (CTypeInfoCache* c = filledCaches; c; c = c->next) {
    if (ITypeInfo* held = c->info.exchange(nullptr)) held->Release();
  }
  filledCaches = nullptr;
}
