#include "ModuleRegistration.h"

#include <oleauto.h>

#include <new>
#include <string>

#include "DOZororavivModule.h"
#include "ObjectMap.h"
#include "Registrar.h"
#include "ServerRegistration.h"
#include "WideString.h"
#include "Win32RegistryWriter.h"
#include "doZororaviv.h"
#include "resource.h"

// Present in oleaut32 since Vista; not declared by every SDK's oleauto.h.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* ptlib, OLECHAR* szFullPath,
                                                 OLECHAR* szHelpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum,
                                                   WORD wMinorVerNum, LCID lcid, SYSKIND syskind);

namespace {

#ifdef _WIN64
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif

// Registration runs in the system default locale; the caller's comes back on
// every way out.
class CThreadLocaleScope {
 public:
  CThreadLocaleScope() noexcept : saved_(GetThreadLocale()) {
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
  }
  ~CThreadLocaleScope() { SetThreadLocale(saved_); }
  CThreadLocaleScope(const CThreadLocaleScope&) = delete;
  CThreadLocaleScope& operator=(const CThreadLocaleScope&) = delete;

 private:
  LCID saved_;
};

HRESULT FromWin32(long error) noexcept {
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

HRESULT LastErrorResult() noexcept {
  DWORD e = GetLastError();
  return e == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(e);
}

// The module's full path; 260 characters or more fail with 0x8007007A.
HRESULT GetModulePath(wchar_t (&path)[MAX_PATH]) noexcept {
  DWORD n = GetModuleFileNameW(Module().Instance(), path, MAX_PATH);
  if (n == 0) return LastErrorResult();
  if (n >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  return S_OK;
}

HRESULT OpenWriter(RegistrationScope scope, CWin32RegistryWriter& writer) noexcept {
  return scope == RegistrationScope::User ? FromWin32(writer.OpenPerUser()) : S_OK;
}

HRESULT RunAppIdScript(RegistrarAction action, IRegistryWriter& writer) noexcept {
  HINSTANCE instance = Module().Instance();
  HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDR_DOZORORAVIV), L"REGISTRY");
  if (!found) return LastErrorResult();
  HGLOBAL loaded = LoadResource(instance, found);
  DWORD size = SizeofResource(instance, found);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return LastErrorResult();
  try {
    std::string script;
    if (!AnsiToUtf8(bytes, size, script)) return kMalformedScript;
    RegistrarReplacements replacements;
    HRESULT hr = Module().AddCommonRGSReplacements(replacements);
    if (FAILED(hr)) return hr;
    RegistrarStatus status = CRegistrar(std::move(replacements)).Run(script, action, writer);
    if (status.code == RegistrarStatus::Code::SyntaxError) return kMalformedScript;
    if (status.code == RegistrarStatus::Code::RegistryError) return FromWin32(status.win32Error);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool MakeContext(const wchar_t* modulePath, ClassRegistrationContext& context) noexcept {
  try {
    context.root = RegRoot::ClassesRoot;
    if (!WideToUtf8(modulePath, wcslen(modulePath), context.modulePath)) return false;
    context.appId = GuidToRegistryString(Module().LibId());
    context.libId = GuidToRegistryString(LIBID_DOZororaviv);
    return !context.appId.empty() && !context.libId.empty();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

HRESULT UpdateClassEntries(bool add, const wchar_t* modulePath, IRegistryWriter& writer) noexcept {
  try {
    ClassRegistrationContext context;
    if (!MakeContext(modulePath, context)) return E_OUTOFMEMORY;
    for (const ObjectMapEntry& entry : ObjectMap()) {
      std::string clsid = GuidToRegistryString(*entry.clsid);
      if (clsid.empty()) return E_OUTOFMEMORY;
      long e = add ? RegisterClassEntries(writer, context, entry.registration, clsid)
                   : RemoveClassEntries(writer, context, entry.registration, clsid);
      if (e != ERROR_SUCCESS) return FromWin32(e);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Loaded from the module's own TYPELIB resource; when that fails, from the
// .tlb beside it. `path` receives the file it came from: the registration
// names that file, so that clients can load the library from it again.
HRESULT LoadModuleTypeLib(const wchar_t* modulePath, ITypeLib** typeLib,
                          wchar_t (&path)[MAX_PATH + 4]) noexcept {
  wcscpy(path, modulePath);
  HRESULT hr = LoadTypeLib(path, typeLib);
  if (SUCCEEDED(hr)) return hr;
  wchar_t* name = wcsrchr(path, L'\\');
  wchar_t* dot = wcsrchr(name ? name : path, L'.');
  if (dot) *dot = L'\0';
  wcscat(path, L".tlb");
  return LoadTypeLib(path, typeLib);
}

HRESULT RegisterModuleTypeLib(RegistrationScope scope, const wchar_t* modulePath) noexcept {
  ITypeLib* typeLib = nullptr;
  wchar_t path[MAX_PATH + 4];
  HRESULT hr = LoadModuleTypeLib(modulePath, &typeLib, path);
  if (FAILED(hr)) return hr;
  wchar_t helpDir[1] = {L'\0'};  // the library names no help file
  hr = scope == RegistrationScope::User ? RegisterTypeLibForUser(typeLib, path, helpDir)
                                        : RegisterTypeLib(typeLib, path, helpDir);
  typeLib->Release();
  return hr;
}

HRESULT UnregisterModuleTypeLib(RegistrationScope scope) noexcept {
  return scope == RegistrationScope::User
             ? UnRegisterTypeLibForUser(LIBID_DOZororaviv, 1, 0, 0, kSysKind)
             : UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, 0, kSysKind);
}

}  // namespace

HRESULT RegisterServer(RegistrationScope scope) noexcept {
  CThreadLocaleScope locale;
  wchar_t modulePath[MAX_PATH];
  HRESULT hr = GetModulePath(modulePath);
  if (FAILED(hr)) return hr;
  CWin32RegistryWriter writer;
  hr = OpenWriter(scope, writer);
  if (FAILED(hr)) return hr;
  hr = RunAppIdScript(RegistrarAction::Register, writer);
  if (FAILED(hr)) return hr;
  hr = UpdateClassEntries(true, modulePath, writer);
  if (FAILED(hr)) return hr;
  return RegisterModuleTypeLib(scope, modulePath);
}

HRESULT UnregisterServer(RegistrationScope scope) noexcept {
  CThreadLocaleScope locale;
  wchar_t modulePath[MAX_PATH];
  HRESULT hr = GetModulePath(modulePath);
  if (FAILED(hr)) return hr;
  CWin32RegistryWriter writer;
  hr = OpenWriter(scope, writer);
  if (FAILED(hr)) return hr;
  hr = UpdateClassEntries(false, modulePath, writer);
  if (FAILED(hr)) return hr;
  hr = UnregisterModuleTypeLib(scope);
  if (FAILED(hr)) return hr;
  return RunAppIdScript(RegistrarAction::Unregister, writer);
}

void RemoveServerEntries(RegistrationScope scope) noexcept {
  CThreadLocaleScope locale;
  wchar_t modulePath[MAX_PATH];
  if (FAILED(GetModulePath(modulePath))) return;
  CWin32RegistryWriter writer;
  if (FAILED(OpenWriter(scope, writer))) return;
  UpdateClassEntries(false, modulePath, writer);
  UnregisterModuleTypeLib(scope);
  RunAppIdScript(RegistrarAction::Unregister, writer);
}
