#include "ObjectMap.h"

#include "ClassFactory.h"
#include "DOZororavivModule.h"
#include "doZororaviv.h"

CObjectMap::CObjectMap() noexcept
    : entries_{
          {&CLSID_CVQAbitraryResampler,
           {"DOZororaviv.VQAbitraryResampler.1", "DOZororaviv.VQAbitraryResampler",
            "CVQAbitraryResampler Object"},
           &CClassFactory::Create,
           &CreateVQAbitraryResampler,
           nullptr},
          {&CLSID_CVQInterpolate,
           {"DOZororaviv.VQInterpolate.1", "DOZororaviv.VQInterpolate", "CVQInterpolate Object"},
           &CClassFactory::Create,
           &CreateVQInterpolate,
           nullptr},
          {&CLSID_CUpSampler,
           {"DOZororaviv.UpSampler.1", "DOZororaviv.UpSampler", "CUpSampler Object"},
           &CClassFactory::Create,
           &CreateUpSampler,
           nullptr},
      } {
  lockReady_ = InitializeCriticalSectionAndSpinCount(&lock_, 0) != FALSE;
  if (!lockReady_) SetModuleInitFailed();
}

CObjectMap::~CObjectMap() {
  for (ObjectMapEntry& entry : entries_) {
    if (entry.classObject) {
      entry.classObject->Release();
      entry.classObject = nullptr;
    }
  }
  if (lockReady_) DeleteCriticalSection(&lock_);
}

HRESULT CObjectMap::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
  if (!lockReady_) return E_UNEXPECTED;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;

  ObjectMapEntry* entry = nullptr;
  for (ObjectMapEntry& e : entries_) {
    if (IsEqualCLSID(*e.clsid, rclsid)) {
      entry = &e;
      break;
    }
  }
  if (!entry) return CLASS_E_CLASSNOTAVAILABLE;

  // An interlocked read: another thread may be filling the cache right now.
  auto* classObject = static_cast<IClassFactory*>(InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(&entry->classObject), nullptr, nullptr));
  if (!classObject) {
    HRESULT hr = S_OK;
    EnterCriticalSection(&lock_);
    if (!entry->classObject) {
      IClassFactory* created = nullptr;
      hr = entry->createClassObject(entry->createInstance, &created);
      if (SUCCEEDED(hr)) {
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&entry->classObject), created);
      }
    }
    classObject = entry->classObject;
    LeaveCriticalSection(&lock_);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = classObject->QueryInterface(riid, ppv);
  if (SUCCEEDED(hr) && !*ppv) return CLASS_E_CLASSNOTAVAILABLE;
  return hr;
}

namespace {
CObjectMap theObjectMap;
}  // namespace

CObjectMap& ObjectMap() noexcept {
  return theObjectMap;
}
