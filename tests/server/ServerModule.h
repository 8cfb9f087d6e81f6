// Loads a built server DLL and resolves its exports, for tests that drive it
// in-process. The DLL's Windows path comes from an environment variable the
// test's CMake definition sets.
#pragma once

#include <windows.h>

#include <string>

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
using DllRegisterServerFn = HRESULT(STDAPICALLTYPE*)();
using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

// The path named by the environment variable, or an empty string.
inline std::wstring PathFromEnvironment(const wchar_t* variable) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(variable, buffer, 32768);
  return (n > 0 && n < 32768) ? std::wstring(buffer, n) : std::wstring();
}

class CServerModule {
 public:
  explicit CServerModule(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
    if (!module_) return;
    getClassObject = Resolve<DllGetClassObjectFn>("DllGetClassObject");
    canUnloadNow = Resolve<DllCanUnloadNowFn>("DllCanUnloadNow");
    registerServer = Resolve<DllRegisterServerFn>("DllRegisterServer");
    unregisterServer = Resolve<DllRegisterServerFn>("DllUnregisterServer");
    install = Resolve<DllInstallFn>("DllInstall");
  }
  ~CServerModule() { Free(); }
  CServerModule(const CServerModule&) = delete;
  CServerModule& operator=(const CServerModule&) = delete;

  bool Loaded() const {
    return module_ && getClassObject && canUnloadNow && registerServer && unregisterServer &&
           install;
  }
  HMODULE Handle() const { return module_; }
  void Free() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }

  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
  DllRegisterServerFn registerServer = nullptr;
  DllRegisterServerFn unregisterServer = nullptr;
  DllInstallFn install = nullptr;

 private:
  template <typename F>
  F Resolve(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  HMODULE module_;
};
