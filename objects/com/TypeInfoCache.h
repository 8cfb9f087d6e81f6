// The type information of one type of our library, loaded through the
// registration (library identifier, version 1.0, the caller's locale) on first
// use and kept for every object until the module unloads. Two threads asking
// at once fill it once. A static instance needs no construction at run time.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>

class CTypeInfoCache {
 public:
  constexpr CTypeInfoCache(const GUID& library, const GUID& type) noexcept
      : library(library), type(type) {}
  CTypeInfoCache(const CTypeInfoCache&) = delete;
  CTypeInfoCache& operator=(const CTypeInfoCache&) = delete;

  // An added reference to the type information, or the platform's failure
  // (TYPE_E_LIBNOTREGISTERED when the library is not registered).
  HRESULT Get(LCID lcid, ITypeInfo** ppInfo) noexcept;
  // A borrowed pointer, valid while the cache holds it.
  HRESULT Peek(LCID lcid, ITypeInfo** ppInfo) noexcept;

  // Drops what every cache holds; the module calls it when it unloads.
  static void ReleaseAll() noexcept;

 private:
  HRESULT Load(LCID lcid) noexcept;

  const GUID& library;
  const GUID& type;
  std::atomic<ITypeInfo*> info{nullptr};
  CTypeInfoCache* next = nullptr;  // chain of filled caches, under the load lock
};
