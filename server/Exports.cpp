// The server's exported functions (doZororaviv.def names them).
#include <windows.h>
#include <olectl.h>

#include "DOZororavivModule.h"
#include "ModuleRegistration.h"
#include "ObjectMap.h"
#include "doZororaviv.h"
#include "resource.h"

namespace {

constexpr size_t kMaxClasses = 8;

// The server as registration sees it: the object map's classes in their
// order, the type library, and the AppID (the library's identifier, Module())
// with its script.
ServerDescription ThisServer(ServerClass (&classes)[kMaxClasses]) noexcept {
  size_t count = 0;
  for (const ObjectMapEntry& entry : ObjectMap()) {
    if (count < kMaxClasses) classes[count++] = {entry.clsid, entry.registration};
  }
  return {Module().Instance(),
          classes,
          count,
          &LIBID_DOZororaviv,
          &Module().LibId(),
          IDR_DOZORORAVIV,
          [](RegistrarReplacements& replacements) noexcept {
            return Module().AddCommonRGSReplacements(replacements);
          }};
}

}  // namespace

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
  ServerClass classes[kMaxClasses];
  return RegisterServer(ThisServer(classes), RegistrationScope::Machine);
}

STDAPI DllUnregisterServer() {
  ServerClass classes[kMaxClasses];
  return UnregisterServer(ThisServer(classes), RegistrationScope::Machine);
}

// regsvr32 /n /i:user registers for the current user only, /u /n /i:user
// removes that; without a command line it acts machine-wide like
// DllRegisterServer. A failed installation removes what it wrote.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  ServerClass classes[kMaxClasses];
  return InstallServer(ThisServer(classes), bInstall, pszCmdLine);
}
