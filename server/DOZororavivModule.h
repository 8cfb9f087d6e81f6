// CDOZororavivModule: the server's one module object. It counts the module's
// locks (live objects, client locks, class objects held by clients), holds the
// type library's identifier, which also serves as the AppID, and hands out the
// process's global interface table on request.
//
// Built by static construction before DllMain runs; installs itself as the lock
// the objects and class objects take (ModuleLock.h) through an adapter, so its
// own virtual slots stay in their published order.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "ModuleLock.h"
#include "Registrar.h"

class CDOZororavivModule {
 public:
  CDOZororavivModule() noexcept;
  CDOZororavivModule(const CDOZororavivModule&) = delete;
  CDOZororavivModule& operator=(const CDOZororavivModule&) = delete;

  // Slot 0.
  virtual ~CDOZororavivModule();
  // Slot 1: interlocked increment; the new count.
  virtual LONG Lock() noexcept;
  // Slot 2: interlocked decrement; the new count. Nothing else happens at zero.
  virtual LONG Unlock() noexcept;
  // Slot 3.
  virtual LONG GetLockCount() const noexcept;
  // Slot 4: the global interface table, created in-process on the first request
  // and held; the caller gets an added reference. Null destination: E_POINTER.
  virtual HRESULT GetGITPtr(IGlobalInterfaceTable** ppGIT) noexcept;
  // Slot 5: "APPID" stands for the AppID GUID in braces.
  virtual HRESULT AddCommonRGSReplacements(RegistrarReplacements& replacements) noexcept;

  const GUID& LibId() const noexcept { return libId_; }
  HINSTANCE Instance() const noexcept;

 private:
  class CLockAdapter final : public IModuleLock {
   public:
    explicit CLockAdapter(CDOZororavivModule& module) : module_(module) {}
    LONG Lock() noexcept override { return module_.Lock(); }
    LONG Unlock() noexcept override { return module_.Unlock(); }
    LONG GetLockCount() const noexcept override { return module_.GetLockCount(); }

   private:
    CDOZororavivModule& module_;
  };

  volatile LONG lockCount_ = 0;
  GUID libId_;
  IGlobalInterfaceTable* git_ = nullptr;
  CRITICAL_SECTION gitLock_;
  bool gitLockReady_ = false;
  CLockAdapter adapter_;
};

// The process-wide module object.
CDOZororavivModule& Module() noexcept;

// Set when a lock object of the module's parts (module, object map) failed to
// initialise at load; DllMain then refuses the process attach.
bool ModuleInitFailed() noexcept;
void SetModuleInitFailed() noexcept;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry holds GUIDs.
std::string GuidToRegistryString(const GUID& guid);
