// The libraries the build copies beside the test executable, and small owners
// for what the type-library calls hand out.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>

namespace vqtest {

struct ComRelease {
  void operator()(IUnknown* p) const noexcept { p->Release(); }
};
template <class T>
using ComOwner = std::unique_ptr<T, ComRelease>;

// A BSTR that frees itself.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : m_value(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(m_value); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR* Out() {
    SysFreeString(m_value);
    m_value = nullptr;
    return &m_value;
  }
  BSTR Get() const { return m_value; }
  std::wstring Str() const {
    return m_value ? std::wstring(m_value, SysStringLen(m_value)) : std::wstring();
  }

 private:
  BSTR m_value = nullptr;
};

// Full path of a file in the test executable's folder.
inline std::wstring BesideExecutable(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  const size_t slash = dir.find_last_of(L"\\/");
  dir.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return dir + file;
}

// The published library and widl's own, as the build wrote them.
inline const wchar_t* kPublishedLibrary = L"doZororaviv.tlb";
inline const wchar_t* kWidlLibrary = L"doZororaviv_widl.tlb";

inline ComOwner<ITypeLib> LoadBeside(const wchar_t* file, HRESULT* result = nullptr) {
  ITypeLib* lib = nullptr;
  const HRESULT hr = LoadTypeLibEx(BesideExecutable(file).c_str(), REGKIND_NONE, &lib);
  if (result) *result = hr;
  return ComOwner<ITypeLib>(SUCCEEDED(hr) ? lib : nullptr);
}

// Name and help string of a type or member.
inline std::wstring NameOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
  Bstr name;
  if (FAILED(info->GetDocumentation(id, name.Out(), nullptr, nullptr, nullptr))) return L"<none>";
  return name.Str();
}

inline std::wstring HelpOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
  Bstr doc;
  if (FAILED(info->GetDocumentation(id, nullptr, doc.Out(), nullptr, nullptr))) return L"<none>";
  return doc.Str();
}

// Attributes copied out, so that no test has to remember to release them.
inline TYPEATTR AttrOf(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  TYPEATTR copy{};
  if (SUCCEEDED(info->GetTypeAttr(&attr))) {
    copy = *attr;
    info->ReleaseTypeAttr(attr);
  }
  return copy;
}

inline TLIBATTR AttrOf(ITypeLib* lib) {
  TLIBATTR* attr = nullptr;
  TLIBATTR copy{};
  if (SUCCEEDED(lib->GetLibAttr(&attr))) {
    copy = *attr;
    lib->ReleaseTLibAttr(attr);
  }
  return copy;
}

// The type an interface derives from or a coclass implements at position k
// (-1: a dual interface's interface half).
inline ComOwner<ITypeInfo> RefOfImpl(ITypeInfo* info, UINT k) {
  HREFTYPE ref = 0;
  ITypeInfo* out = nullptr;
  if (FAILED(info->GetRefTypeOfImplType(k, &ref)) || FAILED(info->GetRefTypeInfo(ref, &out)))
    return nullptr;
  return ComOwner<ITypeInfo>(out);
}

// Identifier of the library that holds a type.
inline GUID LibraryOf(ITypeInfo* info, UINT* index = nullptr) {
  ITypeLib* lib = nullptr;
  UINT at = 0;
  GUID guid = GUID_NULL;
  if (SUCCEEDED(info->GetContainingTypeLib(&lib, &at))) {
    guid = AttrOf(lib).guid;
    lib->Release();
  }
  if (index) *index = at;
  return guid;
}

inline std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = L"";
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace vqtest
