// The object map: the server's three classes in the order of registration,
// removal and the class-object search. Each entry caches its class object
// after the first request; the cache is filled under the map's lock, so
// threads asking at once for the same class get one class object.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "ObjectCreators.h"
#include "ServerRegistration.h"

struct ObjectMapEntry {
  const CLSID* clsid;
  ClassRegistrationData registration;
  HRESULT (*createClassObject)(ObjectCreator creator, IClassFactory** ppv);
  ObjectCreator createInstance;
  IClassFactory* classObject;  // the cache; null until the first request
};

class CObjectMap {
 public:
  CObjectMap() noexcept;
  ~CObjectMap();
  CObjectMap(const CObjectMap&) = delete;
  CObjectMap& operator=(const CObjectMap&) = delete;

  // DllGetClassObject's steps and codes.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;

  ObjectMapEntry* begin() noexcept { return entries_; }
  ObjectMapEntry* end() noexcept { return entries_ + kEntries; }

 private:
  static constexpr int kEntries = 3;
  ObjectMapEntry entries_[kEntries];
  CRITICAL_SECTION lock_;
  bool lockReady_ = false;
};

CObjectMap& ObjectMap() noexcept;
