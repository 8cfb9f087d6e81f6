// The server's exported functions (doZororaviv.def names them).
#include <windows.h>
#include <olectl.h>

#include <cwchar>

#include "DOZororavivModule.h"
#include "ModuleRegistration.h"
#include "ObjectMap.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // A lock of the module that failed at static construction makes loading fail.
  if (reason == DLL_PROCESS_ATTACH && ModuleInitFailed()) return FALSE;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return ObjectMap().GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
  return Module().GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  return RegisterServer(RegistrationScope::Machine);
}

STDAPI DllUnregisterServer() {
  return UnregisterServer(RegistrationScope::Machine);
}

// regsvr32 /n /i:user registers for the current user only, /u /n /i:user
// removes that; without a command line it acts machine-wide like
// DllRegisterServer. A failed installation removes what it wrote.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  RegistrationScope scope = RegistrationScope::Machine;
  if (pszCmdLine && *pszCmdLine) {
    if (_wcsicmp(pszCmdLine, L"user") != 0) return E_INVALIDARG;
    scope = RegistrationScope::User;
  }
  if (!bInstall) return UnregisterServer(scope);
  HRESULT hr = RegisterServer(scope);
  if (FAILED(hr)) RemoveServerEntries(scope);
  return hr;
}
