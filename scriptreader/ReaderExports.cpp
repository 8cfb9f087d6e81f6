// The script reader's exported functions (doZororavivReader.def names them):
// one class, its class object made on the first request and kept, the
// module's locks counted by the COM services' own lock, and registration as
// the server's, without an AppID.
#include <windows.h>
#include <olectl.h>

#include "ClassFactory.h"
#include "ModuleLock.h"
#include "ModuleRegistration.h"
#include "TypeInfoCache.h"
#include "VQArrayReader.h"
#include "doZororavivReader.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

const ServerClass kClasses[] = {
    {&CLSID_CVQArrayReader,
     {"DOZororaviv.ArrayReader.1", "DOZororaviv.ArrayReader", "CVQArrayReader Object"}},
};

ServerDescription ThisServer() noexcept {
  return {reinterpret_cast<HINSTANCE>(&__ImageBase),
          kClasses,
          1,
          &LIBID_DOZororavivReader,
          nullptr,
          0,
          nullptr};
}

// The cached class object, and what the module holds until it unloads.
class CReaderModule {
 public:
  ~CReaderModule() {
    if (classObject) classObject->Release();
    CTypeInfoCache::ReleaseAll();
  }
  HRESULT GetClassObject(REFIID riid, void** ppv) noexcept {
    AcquireSRWLockExclusive(&lock);
    HRESULT hr = S_OK;
    if (!classObject) hr = CClassFactory::Create(&CreateVQArrayReader, &classObject);
    ReleaseSRWLockExclusive(&lock);
    if (FAILED(hr)) return hr;
    return classObject->QueryInterface(riid, ppv);
  }

 private:
  SRWLOCK lock = SRWLOCK_INIT;
  IClassFactory* classObject = nullptr;
};

CReaderModule theModule;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_CVQArrayReader)) return CLASS_E_CLASSNOTAVAILABLE;
  return theModule.GetClassObject(riid, ppv);
}

STDAPI DllCanUnloadNow() {
  return GetModuleLock().GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  return RegisterServer(ThisServer(), RegistrationScope::Machine);
}

STDAPI DllUnregisterServer() {
  return UnregisterServer(ThisServer(), RegistrationScope::Machine);
}

// regsvr32 /n /i:user registers for the current user only, /u /n /i:user
// removes that.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  return InstallServer(ThisServer(), bInstall, pszCmdLine);
}
