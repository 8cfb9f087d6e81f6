// Registration and removal of an in-process server module of ours: its AppID
// script, the class entries and the type library it carries, machine-wide
// (HKCR) or for the current user (HKCU\Software\Classes, no administrator
// needed). Removal leaves the other architecture's registration of the same
// server working and succeeds when nothing is registered (ServerRemoval.h).
//
// The type library: machine-wide through OLE Automation's RegisterTypeLib;
// for the current user its entries are written directly below the user's
// classes, as RegisterTypeLibForUser does on Windows (Wine's registers
// machine-wide instead, which would outlive the user's removal). Removal always
// deletes the entries itself: UnRegisterTypeLib would delete the Interface keys
// that the other architecture's registration shares, and fails when the
// library is not registered.
#pragma once

#include <windows.h>

#include <cstddef>

#include "Registrar.h"
#include "ServerRegistration.h"

enum class RegistrationScope { Machine, User };

struct ServerClass {
  const CLSID* clsid;
  ClassRegistrationData registration;
};

// What registration needs to know of a module.
struct ServerDescription {
  HINSTANCE module;
  const ServerClass* classes;  // in the order of registration and removal
  size_t classCount;
  const GUID* libId;  // the type library the module carries (resource 1, or the .tlb beside it)
  const GUID* appId;  // null for a server without an AppID
  int appIdScript;    // the REGISTRY resource holding the AppID script; 0 for none
  // The script's replacements (%APPID% and the like); null for none.
  HRESULT (*addReplacements)(RegistrarReplacements& replacements) noexcept;
};

HRESULT RegisterServer(const ServerDescription& server, RegistrationScope scope) noexcept;
HRESULT UnregisterServer(const ServerDescription& server, RegistrationScope scope) noexcept;
// DllInstall: "user" (in any case) installs or removes for the current user,
// no command line machine-wide; anything else is E_INVALIDARG. A failed
// installation removes what it wrote.
HRESULT InstallServer(const ServerDescription& server, BOOL install,
                      const wchar_t* commandLine) noexcept;

// The HRESULT of a script that does not parse.
constexpr HRESULT kMalformedScript = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
