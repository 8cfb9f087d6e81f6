#include "ObjectCreators.h"

#include "UpSampler.h"
#include "VQAbitraryResampler.h"
#include "VQInterpolate.h"
#include "com/TypeInfoCache.h"

HRESULT CreateVQAbitraryResampler(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return CreateComObject<CVQAbitraryResampler>(pUnkOuter, riid, ppv);
}

HRESULT CreateVQInterpolate(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return CreateComObject<CVQInterpolate>(pUnkOuter, riid, ppv);
}

HRESULT CreateUpSampler(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return CreateComObject<CUpSampler>(pUnkOuter, riid, ppv);
}

void ReleaseCachedTypeInfo() noexcept {
  CTypeInfoCache::ReleaseAll();
}
