#include "ModuleRegistration.h"

#include <oleauto.h>

#include <cwchar>
#include <new>
#include <string>

#include "ServerRemoval.h"
#include "TypeLibEntries.h"
#include "WideString.h"
#include "Win32RegistryWriter.h"

namespace {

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

template <class T>
class CReleasing {
 public:
  ~CReleasing() {
    if (p) p->Release();
  }
  T* p = nullptr;
};

HRESULT FromWin32(long error) noexcept {
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

HRESULT LastErrorResult() noexcept {
  DWORD e = GetLastError();
  return e == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(e);
}

HRESULT FromStatus(const RegistrarStatus& status) noexcept {
  if (status.code == RegistrarStatus::Code::SyntaxError) return kMalformedScript;
  if (status.code == RegistrarStatus::Code::RegistryError) return FromWin32(status.win32Error);
  return S_OK;
}

std::string GuidText(const GUID& guid) {
  wchar_t text[40];
  const int n = StringFromGUID2(guid, text, 40);
  std::string out;
  if (n > 1) WideToUtf8(text, static_cast<size_t>(n - 1), out);
  return out;
}

// The module's full path; 260 characters or more fail with 0x8007007A.
HRESULT GetModulePath(HINSTANCE module, wchar_t (&path)[MAX_PATH]) noexcept {
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0) return LastErrorResult();
  if (n >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  return S_OK;
}

HRESULT OpenWriter(RegistrationScope scope, CWin32RegistryWriter& writer) noexcept {
  return scope == RegistrationScope::User ? FromWin32(writer.OpenPerUser()) : S_OK;
}

// The AppID script from the module's resources, as UTF-8; empty for none.
HRESULT LoadAppIdScript(const ServerDescription& server, std::string& script) {
  script.clear();
  if (server.appIdScript == 0) return S_OK;
  HRSRC found = FindResourceW(server.module, MAKEINTRESOURCEW(server.appIdScript), L"REGISTRY");
  if (!found) return LastErrorResult();
  HGLOBAL loaded = LoadResource(server.module, found);
  DWORD size = SizeofResource(server.module, found);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return LastErrorResult();
  if (!AnsiToUtf8(bytes, size, script)) return kMalformedScript;
  return S_OK;
}

HRESULT Replacements(const ServerDescription& server, RegistrarReplacements& replacements) {
  replacements.clear();
  return server.addReplacements ? server.addReplacements(replacements) : S_OK;
}

HRESULT MakeContext(const ServerDescription& server, const wchar_t* modulePath,
                    ClassRegistrationContext& context) {
  context.root = RegRoot::ClassesRoot;
  if (!WideToUtf8(modulePath, wcslen(modulePath), context.modulePath)) return E_OUTOFMEMORY;
  context.appId = server.appId ? GuidText(*server.appId) : std::string();
  context.libId = GuidText(*server.libId);
  if ((server.appId && context.appId.empty()) || context.libId.empty()) return E_OUTOFMEMORY;
  return S_OK;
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

std::string Hex(unsigned long value) {
  char text[16];
  snprintf(text, sizeof text, "%lx", value);
  return text;
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  if (text) WideToUtf8(text, wcslen(text), out);
  return out;
}

// The entries RegisterTypeLib writes for the library, registered at `path`.
HRESULT DescribeTypeLib(ITypeLib* lib, const wchar_t* path, TypeLibEntries& entries) {
  TLIBATTR* attr = nullptr;
  HRESULT hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  entries.libId = GuidText(attr->guid);
  entries.version = Hex(attr->wMajorVerNum) + "." + Hex(attr->wMinorVerNum);
  entries.lcid = Hex(attr->lcid);
  entries.platform = attr->syskind == SYS_WIN64   ? "win64"
                     : attr->syskind == SYS_WIN16 ? "win16"
                                                  : "win32";
  entries.flags = std::to_string(attr->wLibFlags);
  lib->ReleaseTLibAttr(attr);
  entries.path = Narrow(path);
  entries.helpDir.clear();

  BSTR name = nullptr, doc = nullptr;
  hr = lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  entries.name = Narrow(doc ? doc : name);
  SysFreeString(name);
  SysFreeString(doc);

  entries.interfaces.clear();
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind{};
    if (FAILED(lib->GetTypeInfoType(i, &kind))) continue;
    if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) continue;
    CReleasing<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, &info.p))) continue;
    TYPEATTR* type = nullptr;
    if (FAILED(info.p->GetTypeAttr(&type))) continue;
    const bool registered =
        kind == TKIND_DISPATCH || (type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION) != 0;
    const bool dispatchOnly = kind == TKIND_DISPATCH && !(type->wTypeFlags & TYPEFLAG_FDUAL);
    const std::string iid = GuidText(type->guid);
    info.p->ReleaseTypeAttr(type);
    if (!registered) continue;
    BSTR typeName = nullptr;
    lib->GetDocumentation(static_cast<INT>(i), &typeName, nullptr, nullptr, nullptr);
    entries.interfaces.push_back({iid, Narrow(typeName), dispatchOnly});
    SysFreeString(typeName);
  }
  return S_OK;
}

HRESULT RegisterModuleTypeLib(RegistrationScope scope, const wchar_t* modulePath,
                              CWin32RegistryWriter& writer) {
  CReleasing<ITypeLib> lib;
  wchar_t path[MAX_PATH + 4];
  HRESULT hr = LoadModuleTypeLib(modulePath, &lib.p, path);
  if (FAILED(hr)) return hr;
  if (scope == RegistrationScope::Machine) {
    wchar_t helpDir[1] = {L'\0'};  // the library names no help file
    return RegisterTypeLib(lib.p, path, helpDir);
  }
  TypeLibEntries entries;
  hr = DescribeTypeLib(lib.p, path, entries);
  if (FAILED(hr)) return hr;
  if (!CWin32RegistryWriter::OtherViewExists())
    return FromWin32(WriteTypeLibEntries(writer, nullptr, entries));
  CWin32RegistryWriter other(RegistryView::Other);
  hr = OpenWriter(scope, other);
  if (FAILED(hr)) return hr;
  return FromWin32(WriteTypeLibEntries(writer, &other, entries));
}

HRESULT Register(const ServerDescription& server, RegistrationScope scope) {
  wchar_t modulePath[MAX_PATH];
  HRESULT hr = GetModulePath(server.module, modulePath);
  if (FAILED(hr)) return hr;
  CWin32RegistryWriter writer;
  hr = OpenWriter(scope, writer);
  if (FAILED(hr)) return hr;

  std::string script;
  hr = LoadAppIdScript(server, script);
  if (FAILED(hr)) return hr;
  if (!script.empty()) {
    RegistrarReplacements replacements;
    hr = Replacements(server, replacements);
    if (FAILED(hr)) return hr;
    hr = FromStatus(
        CRegistrar(std::move(replacements)).Run(script, RegistrarAction::Register, writer));
    if (FAILED(hr)) return hr;
  }

  ClassRegistrationContext context;
  hr = MakeContext(server, modulePath, context);
  if (FAILED(hr)) return hr;
  for (size_t k = 0; k < server.classCount; ++k) {
    const ServerClass& c = server.classes[k];
    const std::string clsid = GuidText(*c.clsid);
    if (clsid.empty()) return E_OUTOFMEMORY;
    hr = FromWin32(RegisterClassEntries(writer, context, c.registration, clsid));
    if (FAILED(hr)) return hr;
  }
  return RegisterModuleTypeLib(scope, modulePath, writer);
}

HRESULT Unregister(const ServerDescription& server, RegistrationScope scope) {
  wchar_t modulePath[MAX_PATH];
  HRESULT hr = GetModulePath(server.module, modulePath);
  if (FAILED(hr)) return hr;
  CWin32RegistryWriter writer;
  hr = OpenWriter(scope, writer);
  if (FAILED(hr)) return hr;
  const bool twoViews = CWin32RegistryWriter::OtherViewExists();
  CWin32RegistryWriter other(RegistryView::Other);
  if (twoViews) {
    hr = OpenWriter(scope, other);
    if (FAILED(hr)) return hr;
  }

  ServerRemovalPlan plan;
  hr = MakeContext(server, modulePath, plan.context);
  if (FAILED(hr)) return hr;
  for (size_t k = 0; k < server.classCount; ++k) {
    const ServerClass& c = server.classes[k];
    plan.classes.push_back({GuidText(*c.clsid), c.registration});
    if (plan.classes.back().clsid.empty()) return E_OUTOFMEMORY;
  }
  plan.removeEmptyContainers = scope == RegistrationScope::User;

  // The library names the entries to remove. Without it the class entries
  // still go, and the library's and the AppID entries stay.
  CReleasing<ITypeLib> lib;
  wchar_t path[MAX_PATH + 4];
  TypeLibEntries entries;
  HRESULT libraryResult = LoadModuleTypeLib(modulePath, &lib.p, path);
  if (SUCCEEDED(libraryResult)) libraryResult = DescribeTypeLib(lib.p, path, entries);
  if (SUCCEEDED(libraryResult)) {
    plan.typeLib = &entries;
    hr = LoadAppIdScript(server, plan.appIdScript);
    if (FAILED(hr)) return hr;
    hr = Replacements(server, plan.replacements);
    if (FAILED(hr)) return hr;
  }
  hr = FromStatus(RemoveRegistration(writer, twoViews ? &other : nullptr, plan));
  if (FAILED(hr)) return hr;
  return libraryResult;
}

}  // namespace

HRESULT RegisterServer(const ServerDescription& server, RegistrationScope scope) noexcept {
  CThreadLocaleScope locale;
  try {
    return Register(server, scope);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT UnregisterServer(const ServerDescription& server, RegistrationScope scope) noexcept {
  CThreadLocaleScope locale;
  try {
    return Unregister(server, scope);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT InstallServer(const ServerDescription& server, BOOL install,
                      const wchar_t* commandLine) noexcept {
  RegistrationScope scope = RegistrationScope::Machine;
  if (commandLine && *commandLine) {
    if (_wcsicmp(commandLine, L"user") != 0) return E_INVALIDARG;
    scope = RegistrationScope::User;
  }
  if (!install) return UnregisterServer(server, scope);
  const HRESULT hr = RegisterServer(server, scope);
  if (FAILED(hr)) UnregisterServer(server, scope);
  return hr;
}
